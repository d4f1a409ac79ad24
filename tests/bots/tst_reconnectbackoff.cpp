// ReconnectBackoff: the times at which a watchdog that finds its connection always down
// starts its attempts.
#include "bots/ReconnectBackoff.h"

#include <QTest>

namespace {

constexpr qint64 kHorizonMs = 200000;
constexpr qint64 kCountWindowMs = 30000;

// Ticks every intervalMs from 0 (one tick only for 0, as the watchdog then stops), asks at
// each, and calls reset() just before the ticks at resetAtMs. earlyMs is taken off every
// other tick, as a timer that fires a little early.
QList<qint64> attemptTimes(int intervalMs, const QList<qint64>& resetAtMs, qint64 earlyMs = 0)
{
    ReconnectBackoff backoff;
    QList<qint64> attempts;
    qsizetype nextReset = 0;
    for (qint64 tick = 0; tick * intervalMs <= kHorizonMs; ++tick) {
        const qint64 nowMs = tick * intervalMs - (tick % 2 ? earlyMs : 0);
        while (nextReset < resetAtMs.size() && resetAtMs[nextReset] <= nowMs) {
            backoff.reset();
            ++nextReset;
        }
        if (backoff.tryStartAttempt(nowMs, intervalMs))
            attempts.append(nowMs);
        if (intervalMs == 0)
            break;
    }
    return attempts;
}

QList<qint64> firstOf(const QList<qint64>& times, qsizetype count)
{
    return times.first(qMin(count, times.size()));
}

} // namespace

class TestReconnectBackoff : public QObject {
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void earlyTicksKeepTheirPlace();
    void resetCountsAttempts();
    void loginsThatEndAtOnceKeepTheFirstGap();
    void zeroPeriodAskedOftenIsNoStorm();
};

void TestReconnectBackoff::sequence_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QList<qint64>>("resetAtMs");
    QTest::addColumn<QList<qint64>>("attemptsMs"); // all within kHorizonMs
    QTest::addColumn<int>("attemptsIn30s");

    // Gaps 200, 400, 800, ... 51200, then 60000 each.
    QTest::newRow("200 ms") << 200 << QList<qint64>{}
                            << QList<qint64>{0, 200, 600, 1400, 3000, 6200, 12600, 25400, 51000, 102200, 162200} << 8;
    // The first gap is raised to 200 ms: the same sequence as 200 ms.
    QTest::newRow("1 ms") << 1 << QList<qint64>{}
                          << QList<qint64>{0, 200, 600, 1400, 3000, 6200, 12600, 25400, 51000, 102200, 162200} << 8;
    QTest::newRow("0 ms: one tick") << 0 << QList<qint64>{} << QList<qint64>{0} << 1;
    QTest::newRow("10 s") << 10000 << QList<qint64>{} << QList<qint64>{0, 10000, 30000, 70000, 130000, 190000} << 2;
    // Above the 60 s cap the period itself is the cap: every tick.
    QTest::newRow("65535 ms") << 65535 << QList<qint64>{} << QList<qint64>{0, 65535, 131070, 196605} << 1;
    QTest::newRow("60 s cap reached from 5 s")
        << 5000 << QList<qint64>{} << QList<qint64>{0, 5000, 15000, 35000, 75000, 135000, 195000} << 3;

    // A login confirmed just before the tick at 1 s, and the connection lost again at once:
    // that tick reconnects without waiting, and the gaps start again from one period.
    QTest::newRow("200 ms, login confirmed")
        << 200 << QList<qint64>{1000}
        << QList<qint64>{0, 200, 600, 1000, 1200, 1600, 2400, 4000, 7200, 13600, 26400, 52000, 103200, 163200} << 11;
    QTest::newRow("10 s, Connect after a long wait")
        << 10000 << QList<qint64>{75000} << QList<qint64>{0, 10000, 30000, 70000, 80000, 90000, 110000, 150000} << 2;
}

void TestReconnectBackoff::sequence()
{
    QFETCH(int, intervalMs);
    QFETCH(QList<qint64>, resetAtMs);
    QFETCH(QList<qint64>, attemptsMs);
    QFETCH(int, attemptsIn30s);

    const QList<qint64> attempts = attemptTimes(intervalMs, resetAtMs);
    QCOMPARE(attempts, attemptsMs);
    const auto in30s =
        std::count_if(attempts.cbegin(), attempts.cend(), [](qint64 atMs) { return atMs < kCountWindowMs; });
    QCOMPARE(int(in30s), attemptsIn30s);
}

void TestReconnectBackoff::earlyTicksKeepTheirPlace()
{
    // A timer that fires 5% early must not push an attempt to the tick after.
    QCOMPARE(firstOf(attemptTimes(200, {}, 10), 6), (QList<qint64>{0, 190, 590, 1390, 2990, 6190}));
    QCOMPARE(firstOf(attemptTimes(10000, {}, 500), 4), (QList<qint64>{0, 9500, 29500, 69500}));
}

void TestReconnectBackoff::loginsThatEndAtOnceKeepTheFirstGap()
{
    // A server that confirms every login and closes at once: each attempt is followed by
    // a reset, and a 1 ms watchdog still reconnects no more often than every 200 ms.
    ReconnectBackoff backoff;
    QList<qint64> attempts;
    for (qint64 nowMs = 0; nowMs < 3000; ++nowMs) {
        if (backoff.tryStartAttempt(nowMs, 1)) {
            attempts.append(nowMs);
            backoff.reset();
        }
    }
    QList<qint64> every200ms;
    for (qint64 atMs = 0; atMs < 3000; atMs += ReconnectBackoff::kMinFirstGapMs)
        every200ms.append(atMs);
    QCOMPARE(attempts, every200ms);
}

void TestReconnectBackoff::resetCountsAttempts()
{
    ReconnectBackoff backoff;
    QVERIFY(backoff.tryStartAttempt(1000, 200));
    QVERIFY(!backoff.tryStartAttempt(1099, 200));
    QVERIFY(backoff.tryStartAttempt(1100, 200));
    QCOMPARE(backoff.attemptsSinceReset(), 2);
    QVERIFY(!backoff.tryStartAttempt(1200, 200));
    backoff.reset();
    QCOMPARE(backoff.attemptsSinceReset(), 0);
    // At once after a reset, but not within the shortest gap of the attempt at 1100.
    QVERIFY(!backoff.tryStartAttempt(1250, 200));
    QVERIFY(backoff.tryStartAttempt(1300, 200));
    QVERIFY(!backoff.tryStartAttempt(1350, 200));
}

void TestReconnectBackoff::zeroPeriodAskedOftenIsNoStorm()
{
    // The watchdog stops at 0, but a caller asking every millisecond with it still gets
    // the gaps of the shortest first gap.
    ReconnectBackoff backoff;
    QList<qint64> attempts;
    for (qint64 nowMs = 0; nowMs < kCountWindowMs; ++nowMs) {
        if (backoff.tryStartAttempt(nowMs, 0))
            attempts.append(nowMs);
    }
    QCOMPARE(attempts, (QList<qint64>{0, 200, 600, 1400, 3000, 6200, 12600, 25400}));
}

QTEST_APPLESS_MAIN(TestReconnectBackoff)
#include "tst_reconnectbackoff.moc"
