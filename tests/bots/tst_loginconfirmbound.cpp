// The login-confirmation bound as it is shipped: a server that takes the login and then
// says nothing more gets the red line after 30 s, not before, quoting the last line it
// sent, and its connection is closed. Nothing shortens the bound here, so the test waits
// about 31 s of real time; it is a program of its own so that ctest runs it beside the
// others.
#include "LoopbackPeer.h"
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "bots/ChatColour.h"
#include "bots/SessionOutput.h"
#include "config/BotSettings.h"
#include "platform/Socket.h"
#include "platform/Timer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kBound{30000};
// How late the red line may come: a timer's lateness on a loaded machine, under the
// sanitizers and beside another build, has been seen near 1 s; twice that.
constexpr milliseconds kLatenessAllowance{2000};
constexpr int kWaitMs = 5000;

// Records when each entry of a slot arrives, on the clock the test reads.
struct TimedOutput : SessionOutput {
    struct Entry {
        Clock::time_point at;
        QByteArray text;
        qint32 colour;
    };
    void AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second,
                 qint32 secondColour) override
    {
        Q_UNUSED(secondColour);
        entries[slot].push_back({Clock::now(), first.toByteArray() + second.toByteArray(), firstColour});
    }
    void ShowOnBothPanes(QByteArrayView message) override
    {
        for (BotSlot slot : kBotSlots)
            AddChat(slot, message, ChatColour::kRed, {}, 0);
    }
    std::optional<Entry> first(BotSlot slot, QByteArrayView text) const
    {
        for (const Entry& entry : entries[slot])
            if (entry.text.contains(text))
                return entry;
        return std::nullopt;
    }
    std::vector<Entry> entries[kBotCount];
};

// Waits until the monotonic clock, which Qt's timers also run on, is phaseMs into a second.
bool waitForPhaseOfSecond(int phaseMs)
{
    const auto intoSecond = [] {
        return int(std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count() % 1000);
    };
    return QTest::qWaitFor([&] { return qAbs(intoSecond() - phaseMs) < 20; }, 2000);
}
} // namespace

class TestLoginConfirmBound : public QObject {
    Q_OBJECT
private slots:
    // A timer kept to whole seconds fires up to half a second early or late, depending on
    // where in a second it starts; the two accounts start at either end of one, so that
    // either way shows.
    void silentServerGetsTheRedLineAfter30s()
    {
        LoopbackPeer peers[kBotCount];
        for (LoopbackPeer& peer : peers)
            QVERIFY2(peer.listen(QStringLiteral("127.0.0.1"), 0), qPrintable(peer.errorString()));
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("Config.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Bot1]\nUsername=alpha\nPassword=pw-alpha\nServer=127.0.0.1:" + QByteArray::number(peers[kBot1].port()) +
            "\nHome=Lounge\nInterval=60000\n"
            "[Bot2]\nUsername=beta\nPassword=pw-beta\nServer=127.0.0.1:" +
            QByteArray::number(peers[kBot2].port()) + "\nHome=Lounge\nInterval=60000\n");
        ini.close();

        Settings settings;
        TimedOutput output;
        AntiIdleCounter antiIdle;
        std::unique_ptr<BotSession> sessions[kBotCount];
        for (BotSlot slot : kBotSlots) {
            sessions[slot] = std::make_unique<BotSession>(slot, settings, ini.fileName(), output, antiIdle);
            // Only the confirmation bound may end the connection in this test.
            sessions[slot]->watchdog().setEnabled(false);
            sessions[slot]->antiIdleTimer().setEnabled(false);
        }
        const int startPhaseMs[kBotCount] = {250, 750};
        for (BotSlot slot : kBotSlots) {
            QVERIFY(waitForPhaseOfSecond(startPhaseMs[slot]));
            sessions[slot]->ConnectBot();
            QVERIFY(peers[slot].waitForBytes(0, 4));
            // Something that is neither the confirmation nor the name prompt asked again.
            peers[slot].send(0, "Welcome to the lounge server\r\n");
        }

        QVERIFY(QTest::qWaitFor(
            [&] { return output.first(kBot1, "did not confirm") && output.first(kBot2, "did not confirm"); },
            int((kBound + kLatenessAllowance).count()) + kWaitMs));
        for (BotSlot slot : kBotSlots) {
            const auto connected = output.first(slot, "Connected!");
            const auto red = output.first(slot, "did not confirm");
            QVERIFY(connected && red);
            const auto after = std::chrono::duration_cast<milliseconds>(red->at - connected->at);
            qInfo("bot %d: the red line came %lld ms after Connected!", slot + 1, qlonglong(after.count()));
            // Connected! is written just before the bound starts, so this is never more than
            // the time the session really gave the server.
            QVERIFY2(after >= kBound, qPrintable(QString::number(after.count())));
            QVERIFY2(after <= kBound + kLatenessAllowance, qPrintable(QString::number(after.count())));
            QCOMPARE(red->colour, ChatColour::kRed);
            QCOMPARE(red->text,
                     QByteArray("The server did not confirm the login: \"Welcome to the lounge server\"\r\n"));
            QVERIFY(QTest::qWaitFor([&] { return !peers[slot].isOpen(0); }, kWaitMs));
            QCOMPARE(sessions[slot]->socket().State(), Socket::kClosed);
            // Nothing was sent after the login while waiting for the confirmation.
            QVERIFY(!peers[slot].received(0).contains("/join"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLoginConfirmBound)
#include "tst_loginconfirmbound.moc"
