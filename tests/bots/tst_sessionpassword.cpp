// Both sessions when bot 2's Config.ini section has no Password: bot 1, whose section has
// one, logs in at once and its keyring is never asked; bot 2 connects only once its
// look-up answers, the watchdog leaves the wait alone, a Disconnect during it stays
// down, and the password found goes out in the login and is masked in both panes.
// Found nowhere: the empty password is sent, and one red line (once) says where the
// look-up looked.
#include "FakeKeyring.h"
#include "LoopbackPeer.h"
#include "PaneModelText.h"
#include "bots/BotSessions.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "secrets/PasswordLookup.h"
#include "ui/ChatPanes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int kWaitMs = 5000;
// Long enough that no connection the test did not ask for can start meanwhile.
constexpr int kQuietMs = 300;

struct TwoAccounts {
    TwoAccounts()
    {
        for (LoopbackPeer* peer : {&peer1, &peer2}) {
            if (!peer->listen(QStringLiteral("127.0.0.1"), 0))
                error = "cannot listen on 127.0.0.1: " + peer->errorString();
        }
        const QByteArray ini =
            "[Bot1]\nUsername=IdlerOne\nPassword=pw-one\nServer=127.0.0.1:" + QByteArray::number(peer1.port()) +
            "\nHome=Lounge\nInterval=10000\n[Bot2]\nUsername=IdlerTwo\nServer=127.0.0.1:" +
            QByteArray::number(peer2.port()) + "\nHome=Lounge\nInterval=10000\n";
        QFile file(dir.filePath(QStringLiteral("Config.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            error = "cannot write Config.ini";
        file.close();
        panes.setClock([] { return QTime(12, 34, 56); });
        bots = std::make_unique<BotSessions>(dir.filePath(QStringLiteral("Config.ini")), panes);
        bots->setPasswordLookup(lookup);
        for (BotSlot slot : kBotSlots)
            (*bots)[slot].watchdog().setEnabled(false);
    }
    QString key2() const { return QStringLiteral("IdlerTwo@127.0.0.1:%1").arg(peer2.port()); }

    QTemporaryDir dir;
    LoopbackPeer peer1;
    LoopbackPeer peer2;
    FakeKeyring keyring;
    PasswordLookup lookup{{}, keyring};
    ChatPanes panes;
    std::unique_ptr<BotSessions> bots;
    QString error;
};

QString pane(const TwoAccounts& t, BotSlot slot)
{
    return paneText(t.panes.pane(slot));
}
} // namespace

class TestSessionPassword : public QObject {
    Q_OBJECT
private slots:
    void onlyTheAccountWithoutPasswordWaits()
    {
        TwoAccounts t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        t.bots->start();
        // Bot 1 needs nothing looked up and logs in as it always did.
        const QByteArray login1("\x03\x04IdlerOne\r\npw-one\r\n");
        QVERIFY(t.peer1.waitForBytes(0, login1.size()));
        QCOMPARE(t.peer1.received(0), login1);
        QCOMPARE(t.keyring.reads.size(), 1);
        QCOMPARE(QString::fromUtf8(t.keyring.reads[0].key), t.key2());
        // Bot 2 waits; its watchdog's check neither connects nor says it reconnects.
        (*t.bots)[kBot2].tmrRecon_Timer();
        QTest::qWait(kQuietMs);
        QCOMPARE(t.peer2.connectionCount(), 0);
        QCOMPARE((*t.bots)[kBot2].socket().State(), Socket::kClosed);
        QVERIFY2(!pane(t, kBot2).contains(QLatin1String("Reconnecting")), qPrintable(pane(t, kBot2)));
        QCOMPARE(t.keyring.reads.size(), 1);
        // Whoever shows the account's state sees it logging in, not stopped.
        QCOMPARE((*t.bots)[kBot2].state().phase(), AccountState::Phase::kLoggingIn);

        t.keyring.answer(0, FakeKeyring::found("pw-two-from-keyring"));
        const QByteArray login2("\x03\x04IdlerTwo\r\npw-two-from-keyring\r\n");
        QVERIFY(t.peer2.waitForBytes(0, login2.size()));
        QCOMPARE(t.peer2.received(0), login2);
        QVERIFY2(!pane(t, kBot2).contains(QLatin1String("No password")), qPrintable(pane(t, kBot2)));

        // The password found is hidden wherever server text shows it, in both panes.
        t.peer1.send(0, "1019 ERROR \"bad name pw-two-from-keyring\"\r\n");
        QTRY_VERIFY2(pane(t, kBot2).contains(QLatin1String("bad name ****")), qPrintable(pane(t, kBot2)));
        QVERIFY(pane(t, kBot1).contains(QLatin1String("bad name ****")));
        QVERIFY(!pane(t, kBot1).contains(QLatin1String("pw-two")));
    }

    void foundNowhereSendsTheEmptyPasswordAndSaysSoOnce()
    {
        TwoAccounts t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        t.bots->start();
        QCOMPARE(t.keyring.reads.size(), 1);
        t.keyring.answer(0, FakeKeyring::missing("nothing in the desktop keyring"));
        const QByteArray emptyLogin("\x03\x04IdlerTwo\r\n\r\n");
        QVERIFY(t.peer2.waitForBytes(0, emptyLogin.size()));
        QCOMPARE(t.peer2.received(0), emptyLogin);
        const QString line = QStringLiteral("No password for IdlerTwo on 127.0.0.1:%1: no Password in Config.ini; no "
                                            "systemd credential ($CREDENTIALS_DIRECTORY is not set); nothing in the "
                                            "desktop keyring. The empty password is sent.")
                                 .arg(t.peer2.port());
        QVERIFY2(pane(t, kBot2).contains(line), qPrintable(pane(t, kBot2)));
        QVERIFY(!pane(t, kBot1).contains(QLatin1String("No password")));

        // The next attempt asks again (a password stored since would be found), and says
        // nothing new when it is still missing.
        (*t.bots)[kBot2].connectByUser();
        QCOMPARE(t.keyring.reads.size(), 2);
        t.keyring.answer(1, FakeKeyring::missing("nothing in the desktop keyring"));
        QVERIFY(t.peer2.waitForConnections(2));
        QCOMPARE(pane(t, kBot2).count(line), 1);
    }

    void disconnectWhileWaitingStaysDown()
    {
        TwoAccounts t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        t.bots->start();
        (*t.bots)[kBot2].disconnectByUser();
        t.keyring.answer(0, FakeKeyring::found("pw-two"));
        QTest::qWait(kQuietMs);
        QCOMPARE(t.peer2.connectionCount(), 0);
        QCOMPARE((*t.bots)[kBot2].state().phase(), AccountState::Phase::kStopped);
        QCOMPARE((*t.bots)[kBot2].socket().State(), Socket::kClosed);
    }
};

QTEST_GUILESS_MAIN(TestSessionPassword)
#include "tst_sessionpassword.moc"
