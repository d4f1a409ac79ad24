// ReconnectBackoff: the times at which a watchdog whose connection keeps ending starts its
// attempts, by what each attempt cost the server.
#include "bots/ReconnectBackoff.h"

#include <QTest>

namespace {

// What happens to each attempt, one letter per attempt (the last one repeats):
//   r  the connect fails (refused, unreachable, no such name, timed out): nothing reached the server
//   c  the server accepts and closes, or the login is refused or never confirmed
//   q  the login is confirmed and the connection ends at once
//   l  the login is confirmed and the connection ends 59.999 s later
//   L  the login is confirmed and the connection ends 60 s later
struct Scenario {
    int intervalMs;
    QByteArray outcomes;
    qint64 horizonMs;
    qint64 earlyMs = 0; // taken off every other tick, as a timer that fires a little early
};

// The start-up's attempt at 0, then the watchdog's ticks every intervalMs (every ms for 0,
// which the watchdog never does, to show that nothing but the time rules space attempts).
// While a connection is up, the ticks find it connected and ask nothing.
QList<qint64> attemptTimes(const Scenario& s)
{
    ReconnectBackoff backoff;
    QList<qint64> attempts;
    // The end of the connection that is up, or none.
    qint64 upUntilMs = -1;
    const auto start = [&](qint64 nowMs) {
        const char outcome = s.outcomes.at(std::min(attempts.size(), s.outcomes.size() - 1));
        attempts.append(nowMs);
        backoff.attemptStarted(nowMs);
        if (outcome != 'r')
            backoff.connected();
        if (outcome == 'q' || outcome == 'l' || outcome == 'L')
            backoff.loginConfirmed(nowMs);
        if (outcome == 'l')
            upUntilMs = nowMs + 59999;
        else if (outcome == 'L')
            upUntilMs = nowMs + 60000;
        else
            backoff.attemptEnded(nowMs);
    };
    start(0);
    const qint64 stepMs = s.intervalMs > 0 ? s.intervalMs : 1;
    for (qint64 tick = 1; tick * stepMs <= s.horizonMs; ++tick) {
        const qint64 nowMs = tick * stepMs - (tick % 2 ? s.earlyMs : 0);
        if (upUntilMs >= 0 && nowMs >= upUntilMs) {
            backoff.attemptEnded(upUntilMs);
            upUntilMs = -1;
        }
        if (upUntilMs < 0 && backoff.mayStartAttempt(nowMs, s.intervalMs))
            start(nowMs);
    }
    return attempts;
}

QList<qint64> everyStep(qint64 fromMs, qint64 stepMs, qint64 toMs)
{
    QList<qint64> times;
    for (qint64 atMs = fromMs; atMs <= toMs; atMs += stepMs)
        times.append(atMs);
    return times;
}

// Doubling waits from 200 ms after the second costly end, capped at 60 s.
const QList<qint64> kCostlyFrom200ms{0, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200, 102400, 162400};

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestReconnectBackoff : public QObject {
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void serverThatConfirmsAndClosesAtOnce_data();
    void serverThatConfirmsAndClosesAtOnce();
    void connectByTheUserStartsAgain();
    void onlyTheFirstEndOfAnAttemptCounts();
    void neverTwoAttemptsWithin200ms();
};

void TestReconnectBackoff::sequence_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QList<qint64>>("attemptsMs");

    QTest::newRow("200 ms, closed before the login") << Scenario{200, "c", 200000} << kCostlyFrom200ms;
    QTest::newRow("10 s, closed before the login")
        << Scenario{10000, "c", 200000} << QList<qint64>{0, 10000, 20000, 40000, 80000, 140000, 200000};
    // Above the 60 s cap the period itself is the cap: every tick.
    QTest::newRow("65535 ms, closed before the login")
        << Scenario{65535, "c", 200000} << QList<qint64>{0, 65535, 131070, 196605};

    // Failures that cost the server nothing: every tick, whatever the period, never growing.
    QTest::newRow("1 s, refused") << Scenario{1000, "r", 120000} << everyStep(0, 1000, 120000);
    QTest::newRow("65535 ms, refused") << Scenario{65535, "r", 200000} << QList<qint64>{0, 65535, 131070, 196605};
    QTest::newRow("10 ms, refused: 200 ms apart") << Scenario{10, "r", 5000} << everyStep(0, 200, 5000);
    QTest::newRow("asked every ms, refused: 200 ms apart") << Scenario{0, "r", 3000} << everyStep(0, 200, 3000);

    // Refusals in between neither grow the waits nor start them again: the costly end after
    // them waits as long as its place in the sequence says.
    QTest::newRow("1 s, costly ends, refusals, a costly end")
        << Scenario{1000, "ccccrrcr", 22000}
        << QList<qint64>{0, 1000, 2000, 4000, 8000, 9000, 10000, 18000, 19000, 20000, 21000, 22000};

    // A login that lasted 60 s starts the sequence again; one that lasted a millisecond less
    // counts as a costly end.
    QTest::newRow("1 s, a login of 60 s")
        << Scenario{1000, "qqqLq", 76000} << QList<qint64>{0, 1000, 2000, 4000, 64000, 65000, 66000, 68000, 72000};
    QTest::newRow("1 s, a login of 59.999 s")
        << Scenario{1000, "qqqlq", 90000} << QList<qint64>{0, 1000, 2000, 4000, 64000, 72000, 88000};

    // A timer that fires 5% early must not push an attempt to the tick after: the waits of
    // 10 s, 20 s and 40 s end at 30 s, 49.5 s and 89.5 s, whose ticks come 500 ms early.
    QTest::newRow("10 s, ticks 500 ms early")
        << Scenario{10000, "rc", 90000, 500} << QList<qint64>{0, 9500, 20000, 29500, 49500, 89500};
}

void TestReconnectBackoff::sequence()
{
    QFETCH(Scenario, scenario);
    QTEST(attemptTimes(scenario), "attemptsMs");
}

void TestReconnectBackoff::serverThatConfirmsAndClosesAtOnce_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("10 ms") << 10;
    QTest::newRow("200 ms") << 200;
    QTest::newRow("1 s") << 1000;
    QTest::newRow("10 s") << 10000;
}

void TestReconnectBackoff::serverThatConfirmsAndClosesAtOnce()
{
    // Each confirmation is followed by the end of the connection: at most 10 logins in the
    // first minute, then one a minute.
    QFETCH(int, intervalMs);
    const QList<qint64> attempts = attemptTimes({intervalMs, "q", 400000});
    const auto inFirstMinute =
        std::count_if(attempts.cbegin(), attempts.cend(), [](qint64 atMs) { return atMs < 60000; });
    QVERIFY2(inFirstMinute <= 10, qPrintable(QString::number(inFirstMinute)));
    qsizetype gapsAfter = 0;
    for (qsizetype i = 1; i < attempts.size(); ++i) {
        if (attempts[i - 1] < 60000)
            continue;
        QCOMPARE(attempts[i] - attempts[i - 1], qint64(60000));
        ++gapsAfter;
    }
    QVERIFY(gapsAfter >= 4);
    if (intervalMs == 10)
        QCOMPARE(attempts, kCostlyFrom200ms + QList<qint64>({222400, 282400, 342400}));
}

void TestReconnectBackoff::connectByTheUserStartsAgain()
{
    // After four costly ends the next wait is 800 ms; the user's Connect starts the
    // sequence again: its own attempt, then the next tick.
    ReconnectBackoff backoff;
    for (qint64 atMs : {0, 200, 400, 800}) {
        QVERIFY(backoff.mayStartAttempt(atMs, 200));
        backoff.attemptStarted(atMs);
        backoff.connected();
        backoff.attemptEnded(atMs);
    }
    QCOMPARE(backoff.costlyEnds(), 4);
    QVERIFY(!backoff.mayStartAttempt(1400, 200));
    backoff.reset();
    QCOMPARE(backoff.costlyEnds(), 0);
    backoff.attemptStarted(1400);
    backoff.connected();
    backoff.attemptEnded(1400);
    QVERIFY(!backoff.mayStartAttempt(1599, 200));
    QVERIFY(backoff.mayStartAttempt(1600, 200));
}

void TestReconnectBackoff::onlyTheFirstEndOfAnAttemptCounts()
{
    // A refusal read from the server's last bytes and then its close: one costly end.
    ReconnectBackoff backoff;
    backoff.attemptStarted(0);
    backoff.connected();
    backoff.attemptEnded(0);
    backoff.attemptEnded(5);
    QCOMPARE(backoff.costlyEnds(), 1);
    // Without a start, a report of a connection or a confirmation changes nothing.
    backoff.connected();
    backoff.loginConfirmed(10);
    backoff.attemptEnded(70000);
    QCOMPARE(backoff.costlyEnds(), 1);
    // A login confirmed on a connection never reported made is not believed.
    backoff.attemptStarted(200);
    backoff.loginConfirmed(200);
    backoff.attemptEnded(70000);
    QCOMPARE(backoff.costlyEnds(), 1);
    QVERIFY(backoff.mayStartAttempt(70000, 200));
}

void TestReconnectBackoff::neverTwoAttemptsWithin200ms()
{
    // Whatever the period and whatever ended the attempt before, also after the user's
    // Connect and after a login that lasted.
    ReconnectBackoff backoff;
    backoff.attemptStarted(1000);
    backoff.attemptEnded(1001);
    QVERIFY(!backoff.mayStartAttempt(1199, 0));
    QVERIFY(!backoff.mayStartAttempt(1199, 65535));
    backoff.reset();
    QVERIFY(!backoff.mayStartAttempt(1199, 1));
    QVERIFY(backoff.mayStartAttempt(1200, 1));
    backoff.attemptStarted(1200);
    backoff.connected();
    backoff.loginConfirmed(1200);
    backoff.attemptEnded(61200);
    QCOMPARE(backoff.costlyEnds(), 0);
    QVERIFY(backoff.mayStartAttempt(61200, 1));
    backoff.attemptStarted(61200);
    backoff.attemptEnded(61210);
    QVERIFY(!backoff.mayStartAttempt(61399, 1));
    QVERIFY(backoff.mayStartAttempt(61400, 1));
}

QTEST_APPLESS_MAIN(TestReconnectBackoff)
#include "tst_reconnectbackoff.moc"
