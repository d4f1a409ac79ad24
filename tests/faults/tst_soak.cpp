// A thousand connect, login and server-close cycles of one session against the
// local chat server, each reconnect made by the watchdog's tick: nothing may pile
// up. The open descriptors and the resident memory after the first cycles and
// after the run are printed and compared; the panes stay within their length; and
// no password reaches a pane or the output. The server runs as its own process,
// so that the figures are the session's alone.
#include "BotSessionFixture.h"
#include "ChatServerProcess.h"
#include "ChatTestClient.h"
#include "OutputCapture.h"
#include "ProcStatus.h"
#include "RunSecrets.h"
#include "bots/BotSession.h"
#include "platform/Socket.h"
#include "ui/ChatPanes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#ifdef VEX_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace {
constexpr int kTestProgramOctet = 95;
constexpr int kCycles = 1000;
constexpr int kWarmUpCycles = 50;
constexpr int kCycleWaitMs = 5000;
constexpr int kFdTolerance = 2;
// The run itself grows by about 0.3 MB (the server's log it keeps); a cycle that
// kept one socket object behind (about 2.5 kB) grows it by 2.4 MB.
constexpr qint64 kRssToleranceKb = 1024;
const QByteArray kName = "Soak";
const QByteArray kLoggedIn = "LOGIN " + kName;
const QByteArray kDisconnected = "DISCONNECT " + kName;

int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

qint64 residentKb()
{
    return procStatusKb("self", "VmRSS").value_or(-1);
}

// Runs the event loop until done() holds or the time is up, waking for every
// event instead of polling (a thousand cycles at a 10 ms poll would take
// minutes), and deletes what was handed to deleteLater, as the program's own
// event loop does.
template <typename Predicate>
bool runUntil(Predicate done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wakeUp;
    wakeUp.start(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

struct Figures {
    int descriptors;
    qint64 rssKb;
};

Figures measure(int cycles)
{
    const Figures figures{openDescriptors(), residentKb()};
    qInfo("after %4d cycles: %d open descriptors, VmRSS %lld kB", cycles, figures.descriptors, figures.rssKb);
    return figures;
}
} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void reconnectCyclesLeaveNothingBehind()
    {
        RunSecrets secrets;
        const QByteArray password = secrets.fresh(QStringLiteral("the soak account's password"));
        const QByteArray idlePassword = secrets.fresh(QStringLiteral("the idle slot's password"));
        const QString address = privateLoopbackAddress(kTestProgramOctet).toString();

        ChatServerProcess server(QStringLiteral(CHATSERVER_EXE));
        const QString startError = server.start(address, {{kName, password}});
        QVERIFY2(startError.isEmpty(), qPrintable(startError));

        BotSessionFixture f(BotConfig{kName, password, address.toLatin1(), "Idle Lounge", "10000"},
                            BotConfig{"Idle", idlePassword, "", "Lounge", "10000"});
        BotSession& session = f.s(kBot1);
        int closes = 0;
        int errors = 0;
        connect(&session.socket(), &Socket::closedByPeer, this, [&] { ++closes; });
        connect(&session.socket(), &Socket::errorOccurred, this, [&] { ++errors; });

        // Each tick comes one watchdog period after the one before, as the timer would
        // bring it, and each login lasts a minute before the server ends it, as a
        // working one does, so that the back-off lets every tick reconnect.
        qint64 nowMs = 0;
        session.setClock([&nowMs] { return nowMs; });

        OutputCapture capture;
        Figures warmedUp{};
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            nowMs += 10000;
            if (cycle == 0)
                session.ConnectBot();
            else
                session.tmrRecon_Timer();
            // The server ends the connection a minute after the login has gone through.
            const bool loggedIn =
                runUntil([&] { return server.count(kLoggedIn) == cycle + 1 && session.isLoggedIn(); }, kCycleWaitMs);
            if (loggedIn) {
                nowMs += 60000;
                server.command("close " + kName);
            }
            const bool ended = loggedIn && runUntil(
                                               [&] {
                                                   return closes == cycle + 1 &&
                                                          session.socket().State() == Socket::kClosed &&
                                                          server.count(kDisconnected) == cycle + 1;
                                               },
                                               kCycleWaitMs);
            QVERIFY2(ended, qPrintable(QStringLiteral("cycle %1 did not end: %2 logins, %3 closes, %4 errors")
                                           .arg(cycle)
                                           .arg(server.count(kLoggedIn))
                                           .arg(closes)
                                           .arg(errors)));
            for (BotSlot slot : kBotSlots) {
                QVERIFY(f.panes.pane(slot).length() <= 350);
                const QString leak = secrets.leakIn(f.pane(slot), QStringLiteral("pane %1").arg(slot + 1));
                QVERIFY2(leak.isEmpty(), qPrintable(leak));
            }
            if (cycle + 1 == kWarmUpCycles)
                warmedUp = measure(cycle + 1);
        }
        const Figures end = measure(kCycles);
        QCOMPARE(server.count(kLoggedIn), kCycles);
        QCOMPARE(closes, kCycles);
        QCOMPARE(errors, 0);
        // The length rule has really been at work: a cycle writes about 115 characters.
        QVERIFY(f.panes.pane(kBot1).emptiedCount() > 0);

        QVERIFY2(std::abs(end.descriptors - warmedUp.descriptors) <= kFdTolerance,
                 qPrintable(QStringLiteral("descriptors %1 -> %2").arg(warmedUp.descriptors).arg(end.descriptors)));
        const qint64 growthKb = end.rssKb - warmedUp.rssKb;
        qInfo("VmRSS growth over %d cycles: %lld kB (tolerance %lld kB)", kCycles - kWarmUpCycles, growthKb,
              kRssToleranceKb);
#ifdef VEX_SANITIZED
        // Under AddressSanitizer freed memory waits in its quarantine, so the resident
        // size grows by design; whether anything was lost is LeakSanitizer's to say.
        qInfo("AddressSanitizer build: resident size not compared; LeakSanitizer checks instead");
        QVERIFY2(__lsan_do_recoverable_leak_check() == 0, "LeakSanitizer found memory lost in the cycles (see above)");
#else
        QVERIFY2(end.rssKb > 0 && warmedUp.rssKb > 0, "VmRSS not readable");
        QVERIFY2(growthKb < kRssToleranceKb, qPrintable(QStringLiteral("VmRSS grew by %1 kB").arg(growthKb)));
#endif
        const QString leak = secrets.leakIn(capture.finish(), QStringLiteral("the process's output"));
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
