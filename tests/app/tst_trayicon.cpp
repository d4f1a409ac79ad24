// The window's tray icon: its three looks as drawn, the look and tooltip following both
// accounts, the context menu carrying out the File menu's commands, and a start hidden
// where there is no notification area. Runs on the offscreen platform (which has no
// notification area); sockets are real, on loopback.
#include "LoopbackPeer.h"
#include "PrivateLoopback.h"
#include "bots/BotSession.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "window/TrayIcon.h"
#include "window/TrayLookIcon.h"
#include "window/TrayMenu.h"
#include "window/TrayStatus.h"
#include "window/frmBot.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TrayLook)

namespace {
constexpr int kWaitMs = 5000;
constexpr int kTestProgramOctet = 151;

// Both accounts on servers of the test's own, the window started; each server confirms
// its account's login when asked to.
struct Scene {
    Scene()
    {
        const QByteArray address1 = privateLoopbackAddress(kTestProgramOctet).toString().toLatin1();
        const QByteArray address2 = privateLoopbackAddress(kTestProgramOctet).toString().toLatin1();
        if (!peers[0].listen(QString::fromLatin1(address1), BotSession::kServerPort))
            error = "cannot listen on " + address1 + ": " + peers[0].errorString();
        else if (!peers[1].listen(QString::fromLatin1(address2), BotSession::kServerPort))
            error = "cannot listen on " + address2 + ": " + peers[1].errorString();
        QFile f(dir.filePath("Config.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[Bot1]\nUsername=alpha\nPassword=pw-one\nServer=" + address1 +
                "\nHome=Idle Lounge\nInterval=60000\n[Bot2]\nUsername=beta\nPassword=pw-two\nServer=" + address2 +
                "\nHome=Idle Lounge\nInterval=60000\n");
        f.close();
        w = std::make_unique<frmBot>(f.fileName(), [this] { ended = true; });
    }
    // The newest connection of the slot's server confirms the login.
    bool confirm(BotSlot slot)
    {
        LoopbackPeer& peer = peers[slot];
        const int latest = peer.connectionCount() - 1;
        if (latest < 0 || !peer.waitForBytes(latest, 4))
            return false;
        peer.send(latest, "\r\n2010 NAME " + w->settings().bots[slot].Username + "\r\n");
        return QTest::qWaitFor([&] { return w->session(slot).state().phase() == AccountState::Phase::kInChannel; },
                               kWaitMs);
    }
    bool bothInChannel()
    {
        w->Form_Load();
        return QTest::qWaitFor([&] { return peers[0].connectionCount() == 1 && peers[1].connectionCount() == 1; },
                               kWaitMs) &&
               confirm(kBot1) && confirm(kBot2);
    }
    QIcon shownIcon() { return w->trayIcon().qtIcon().icon(); }
    QStringList tooltipLines() { return w->trayIcon().qtIcon().toolTip().split('\n'); }

    QTemporaryDir dir;
    LoopbackPeer peers[kBotCount];
    QString error;
    bool ended = false;
    std::unique_ptr<frmBot> w;
};

const QImage& programIcon()
{
    static const QImage icon(QStringLiteral(":/assets/icon.png"));
    return icon;
}

bool isGrey(QRgb pixel)
{
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}
} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT
private slots:
    // Each look at each size: the badge's colour in the lower right corner, the rest of
    // the icon as it is, or grey. Colours are compared loosely, as the edges are smoothed.
    void looksAsDrawn_data()
    {
        QTest::addColumn<TrayLook>("look");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("badge"); // invalid: no badge
        QTest::addColumn<bool>("grey");
        for (int size : {16, 22, 24, 32, 48}) {
            const QByteArray px = QByteArray::number(size) + " px";
            QTest::newRow("all in their channels, " + px) << TrayLook::kAllInChannel << size << QColor() << false;
            QTest::newRow("some out, " + px) << TrayLook::kSomeOut << size << QColor(0xFFB000) << false;
            QTest::newRow("none in, " + px) << TrayLook::kNoneInChannel << size << QColor(0xE01B24) << true;
        }
    }
    void looksAsDrawn()
    {
        QFETCH(TrayLook, look);
        QFETCH(int, size);
        QFETCH(QColor, badge);
        QFETCH(bool, grey);
        QVERIFY(!programIcon().isNull());
        const QImage image = TrayLookIcon::draw(look, programIcon(), size);
        QCOMPARE(image.size(), QSize(size, size));
        const QImage plain = programIcon().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Some 45 % of the icon across, at least 7 px: its centre, and a point clear of it.
        const int badgeCentre = size - std::max(7, int(size * 0.45 + 0.5)) / 2 - 1;
        const QPoint clear(size / 2, size / 4);
        const QColor centre = image.pixelColor(badgeCentre, badgeCentre);
        if (badge.isValid()) {
            for (int channel :
                 {centre.red() - badge.red(), centre.green() - badge.green(), centre.blue() - badge.blue()})
                QVERIFY2(qAbs(channel) <= 24, qPrintable(centre.name() + " is not " + badge.name()));
        } else {
            QCOMPARE(image.pixelColor(badgeCentre, badgeCentre), plain.pixelColor(badgeCentre, badgeCentre));
        }
        const QRgb away = image.pixel(clear);
        QCOMPARE(isGrey(away), grey);
        if (!grey)
            QCOMPARE(away, plain.pixel(clear));
        // Every size a host may ask for is drawn, none scaled from another.
        const QIcon icon = TrayLookIcon::icon(look, programIcon());
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), image);
    }

    // The look and the tooltip's lines change with the accounts' states: all in, one
    // stopped by the user, both stopped.
    void lookAndTooltipFollowTheAccounts()
    {
        Scene scene;
        QVERIFY2(scene.error.isEmpty(), qPrintable(scene.error));
        QVERIFY(scene.bothInChannel());
        const QIcon all = TrayLookIcon::icon(TrayLook::kAllInChannel, programIcon());
        QCOMPARE(int(scene.w->trayStatus().look()), int(TrayLook::kAllInChannel));
        QCOMPARE(scene.shownIcon().pixmap(24).toImage(), all.pixmap(24).toImage());
        const QString now = QTime::currentTime().toString("HH:mm");
        QStringList lines = scene.tooltipLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], "VeXaLoNe v1.4 - Bots Logged In: alpha, beta");
        QVERIFY2(lines[1].startsWith("alpha: in its channel since "), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith("beta: in its channel since "), qPrintable(lines[2]));

        const qint64 keyAll = scene.shownIcon().cacheKey();
        scene.w->mnuDisc2_Click();
        QCOMPARE(int(scene.w->trayStatus().look()), int(TrayLook::kSomeOut));
        QVERIFY(scene.shownIcon().cacheKey() != keyAll);
        QCOMPARE(scene.shownIcon().pixmap(24).toImage(),
                 TrayLookIcon::icon(TrayLook::kSomeOut, programIcon()).pixmap(24).toImage());
        lines = scene.tooltipLines();
        QVERIFY2(lines.value(2).startsWith("beta: stopped by the user since "), qPrintable(lines.join(" | ")));
        QVERIFY2(lines[1].startsWith("alpha: in its channel since "), qPrintable(lines[1]));

        scene.w->mnuDiscAll_Click();
        QCOMPARE(int(scene.w->trayStatus().look()), int(TrayLook::kNoneInChannel));
        QCOMPARE(scene.shownIcon().pixmap(24).toImage(),
                 TrayLookIcon::icon(TrayLook::kNoneInChannel, programIcon()).pixmap(24).toImage());
        lines = scene.tooltipLines();
        QVERIFY2(lines.value(1).startsWith("alpha: stopped by the user since "), qPrintable(lines.join(" | ")));
        // Local time, to the minute: the test may straddle a minute's end.
        const QString later = QTime::currentTime().toString("HH:mm");
        QVERIFY2(lines[1].endsWith(" since " + now) || lines[1].endsWith(" since " + later), qPrintable(lines[1]));

        // Back in: the window's Connect All, and both servers confirm again.
        scene.w->mnuConnectAll_Click();
        QVERIFY(QTest::qWaitFor(
            [&] { return scene.peers[0].connectionCount() == 2 && scene.peers[1].connectionCount() == 2; }, kWaitMs));
        QVERIFY(scene.confirm(kBot1));
        QCOMPARE(int(scene.w->trayStatus().look()), int(TrayLook::kSomeOut));
        QVERIFY(scene.confirm(kBot2));
        QCOMPARE(int(scene.w->trayStatus().look()), int(TrayLook::kAllInChannel));
        QCOMPARE(scene.shownIcon().cacheKey(), keyAll);
    }

    void noConfigurationLooksNone()
    {
        frmBot w(QString(), [] {});
        w.Form_Load();
        QCOMPARE(int(w.trayStatus().look()), int(TrayLook::kNoneInChannel));
        const QStringList lines = w.trayIcon().qtIcon().toolTip().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], "VeXaLoNe v1.4 - Bots Logged In: , ");
        QVERIFY2(lines[1].startsWith("Bot #1: stopped by the user since "), qPrintable(lines[1]));
    }

    // The context menu: its entries, the first following the window's visibility, each
    // doing what the File menu's entry of the same name does.
    void contextMenuEntries()
    {
        Scene scene;
        QVERIFY2(scene.error.isEmpty(), qPrintable(scene.error));
        QVERIFY(scene.bothInChannel());
        QMenu* menu = scene.w->trayIcon().qtIcon().contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu, scene.w->trayMenu().menu());
        const auto entries = [menu] {
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return texts;
        };
        QCOMPARE(entries(), QStringList({"&Hide", "&Connect All", "&Disconnect All", "-", "E&xit"}));
        const auto choose = [menu](const char* name) {
            QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
            QVERIFY2(action, name);
            action->trigger();
        };

        choose("mnuTrayShowHide");
        QVERIFY(!scene.w->isVisible());
        QCOMPARE(entries().first(), "&Show");
        choose("mnuTrayShowHide");
        QVERIFY(scene.w->isVisible());
        QVERIFY(!scene.w->isMinimized());
        QCOMPARE(entries().first(), "&Hide");

        choose("mnuTrayDiscAll");
        for (BotSlot slot : kBotSlots) {
            QCOMPARE(scene.w->session(slot).socket().State(), Socket::kClosed);
            QVERIFY(!scene.w->session(slot).watchdog().Enabled());
            QCOMPARE(int(scene.w->session(slot).state().phase()), int(AccountState::Phase::kStopped));
        }

        choose("mnuTrayConnectAll");
        QVERIFY(QTest::qWaitFor(
            [&] { return scene.peers[0].connectionCount() == 2 && scene.peers[1].connectionCount() == 2; }, kWaitMs));
        for (BotSlot slot : kBotSlots)
            QVERIFY(scene.w->session(slot).watchdog().Enabled());

        QVERIFY(!scene.ended);
        choose("mnuTrayExit");
        QVERIFY(scene.ended);
        QVERIFY(!scene.w->trayIcon().isShown());
        for (BotSlot slot : kBotSlots)
            QCOMPARE(scene.w->session(slot).socket().State(), Socket::kClosed);
    }

    // Without a notification area nothing could bring a hidden window back: it is shown.
    void startHiddenWithoutATrayShows()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        frmBot w(QString(), [] {});
        w.Form_Load(true);
        QVERIFY(w.isVisible());
        QCOMPARE(w.trayMenu().showHideAction()->text(), "&Hide");
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
