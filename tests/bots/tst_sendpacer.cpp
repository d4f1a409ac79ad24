// SendPacer: what it releases, and when, judged by the server's own flood quota.
#include "bots/SendPacer.h"
#include "tools/chatserver/FloodQuota.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>
#include <optional>

namespace {

// The figures the README promises: four lines in five seconds, at most 32 waiting. The
// pacer counts its five seconds from departure and keeps half a second more, for lines
// that arrive late; a pacer any slower than that keeps lines waiting for nothing.
constexpr int kLinesPerWindow = 4;
constexpr qint64 kWindowMs = 5000 + 500;
constexpr qsizetype kMaxWaitingLines = 32;

struct Offer {
    qint64 atMs;
    int bytes;
};

struct Release {
    qint64 atMs;
    QByteArray line;
};

enum class Delays { None, EveryOtherLate, Random };

// Lines told apart by their first bytes, padded to the length asked for.
QByteArray lineOf(int index, int bytes)
{
    QByteArray line = QByteArray::number(index).rightJustified(3, '0') + ' ';
    line.resize(bytes, 'x');
    return line;
}

struct Run {
    QList<Release> releases;
    QByteArray fault; // empty when the pacer behaved
};

// Feeds the offers to the pacer as a session would: each enqueued at its time, and the pacer
// asked again whenever its single timer would fire. A wake-up for nothing, or a line that may
// go but is not taken, means msUntilNext() and takeDue() disagree.
Run drive(SendPacer& pacer, const QList<Offer>& offers)
{
    Run run;
    qsizetype next = 0;
    qint64 nowMs = 0;
    for (;;) {
        bool offered = false;
        while (next < offers.size() && offers[next].atMs <= nowMs) {
            if (!pacer.enqueue(lineOf(int(next), offers[next].bytes))) {
                run.fault = "offer " + QByteArray::number(next) + " refused";
                return run;
            }
            ++next;
            offered = true;
        }
        const QByteArrayList due = pacer.takeDue(nowMs);
        for (const QByteArray& line : due)
            run.releases.append({nowMs, line});
        const qint64 waitMs = pacer.msUntilNext(nowMs);
        if ((!offered && due.isEmpty()) || waitMs == 0) {
            run.fault = "msUntilNext and takeDue disagree at " + QByteArray::number(nowMs) + " ms";
            return run;
        }
        std::optional<qint64> wakeMs;
        if (waitMs > 0)
            wakeMs = nowMs + waitMs;
        if (next < offers.size())
            wakeMs = wakeMs ? qMin(*wakeMs, offers[next].atMs) : offers[next].atMs;
        if (!wakeMs)
            return run;
        nowMs = *wakeMs;
    }
}

// How much later one line may reach the server than another sent at the same time: a spread
// of delays a loaded link shows, which the pacer's margin is meant to absorb.
constexpr qint64 kArrivalSpreadMs = 400;

// Arrival time of each release at the server: in order, as TCP delivers, each late by less
// than kArrivalSpreadMs.
QList<qint64> arrivals(const QList<Release>& releases, Delays delays)
{
    QRandomGenerator random(20240611);
    QList<qint64> at;
    qint64 previousMs = std::numeric_limits<qint64>::min();
    for (qsizetype i = 0; i < releases.size(); ++i) {
        qint64 delayMs = 0;
        if (delays == Delays::EveryOtherLate)
            delayMs = i % 2 == 0 ? kArrivalSpreadMs - 1 : 0;
        else if (delays == Delays::Random)
            delayMs = random.bounded(kArrivalSpreadMs);
        previousMs = qMax(previousMs, releases[i].atMs + delayMs);
        at.append(previousMs);
    }
    return at;
}

} // namespace

Q_DECLARE_METATYPE(QList<Offer>)
Q_DECLARE_METATYPE(Delays)

class TestSendPacer : public QObject {
    Q_OBJECT

private slots:
    void costOf_data();
    void costOf();
    void pacing_data();
    void pacing();
    void queueIsBounded();
    void clearDropsLinesAndHistory();
    void msUntilNext();
    void linesSentAroundTheQueueAllCount();
};

void TestSendPacer::costOf_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("units");
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("40") << 40 << 1;
    QTest::newRow("41") << 41 << 2;
    QTest::newRow("160") << 160 << 4;
    QTest::newRow("161") << 161 << 5;
    QTest::newRow("200") << 200 << 5;
}

void TestSendPacer::costOf()
{
    QFETCH(int, bytes);
    QFETCH(int, units);
    QCOMPARE(SendPacer::costOf(bytes), units);
    // The server's own count, where it counts at all.
    FloodLimits limits;
    limits.dropAtCount = limits.disconnectAtCount = 1000;
    FloodQuota quota(limits);
    quota.admit(bytes, 0);
    QCOMPARE(quota.count(), units);
}

void TestSendPacer::pacing_data()
{
    QTest::addColumn<int>("joinBytes"); // -1: no join line counted
    QTest::addColumn<QList<Offer>>("offers");
    QTest::addColumn<QList<qint64>>("releaseMs");

    constexpr qint64 W = kWindowMs;
    QList<Offer> twentyShort;
    QList<qint64> twentyAt;
    QList<qint64> twentyAfterJoinAt;
    for (int i = 0; i < 20; ++i) {
        twentyShort.append({0, 5});
        twentyAt.append(i / 4 * W);
        twentyAfterJoinAt.append((i + 1) / 4 * W);
    }
    QTest::newRow("20 short lines at once") << -1 << twentyShort << twentyAt;
    QTest::newRow("20 short lines behind the join") << 17 << twentyShort << twentyAfterJoinAt;
    QTest::newRow("a long join takes two units")
        << 50 << QList<Offer>{{0, 5}, {0, 5}, {0, 5}} << QList<qint64>{0, 0, W};
    QTest::newRow("lines one second apart")
        << -1 << QList<Offer>{{0, 5}, {1000, 5}, {2000, 5}, {3000, 5}, {4000, 5}, {5000, 5}, {6000, 5}}
        << QList<qint64>{0, 1000, 2000, 3000, W, W + 1000, W + 2000};
    QTest::newRow("a quiet spell empties the window")
        << -1 << QList<Offer>{{0, 5}, {0, 5}, {0, 5}, {0, 5}, {10000, 5}, {10000, 5}, {10000, 5}, {10000, 5}}
        << QList<qint64>{0, 0, 0, 0, 10000, 10000, 10000, 10000};
    QTest::newRow("41 bytes cost two") << -1 << QList<Offer>{{0, 41}, {0, 41}, {0, 40}} << QList<qint64>{0, 0, W};
    QTest::newRow("a short line does not overtake a long one")
        << -1 << QList<Offer>{{0, 120}, {0, 80}, {0, 5}} << QList<qint64>{0, W, W};
    QTest::newRow("a long line waits for enough room")
        << -1 << QList<Offer>{{0, 5}, {0, 5}, {0, 5}, {1000, 120}, {1000, 5}} << QList<qint64>{0, 0, 0, W, W};
    QTest::newRow("160 bytes fill the window")
        << -1 << QList<Offer>{{0, 160}, {0, 5}, {0, 160}} << QList<qint64>{0, W, 2 * W};
    QTest::newRow("170 bytes go alone") << -1 << QList<Offer>{{0, 5}, {0, 170}, {0, 5}} << QList<qint64>{0, W, 2 * W};
    QTest::newRow("170 bytes behind the join") << 17 << QList<Offer>{{0, 170}, {0, 5}} << QList<qint64>{W, 2 * W};
    QTest::newRow("a line the server refuses as too long")
        << -1 << QList<Offer>{{0, 250}, {0, 5}, {0, 5}} << QList<qint64>{0, W, W};
}

void TestSendPacer::pacing()
{
    QFETCH(int, joinBytes);
    QFETCH(QList<Offer>, offers);
    QFETCH(QList<qint64>, releaseMs);

    SendPacer pacer;
    if (joinBytes >= 0)
        pacer.recordSent(joinBytes, 0);
    const Run run = drive(pacer, offers);
    QVERIFY2(run.fault.isEmpty(), run.fault);
    const QList<Release>& releases = run.releases;

    QCOMPARE(releases.size(), offers.size());
    for (qsizetype i = 0; i < releases.size(); ++i) {
        QCOMPARE(releases[i].line, lineOf(int(i), offers[i].bytes)); // in order, unchanged
        QCOMPARE(releases[i].atMs, releaseMs[i]);                    // and no later than needed
    }

    // What the server reads, the join first when it was counted.
    QList<Release> wire = releases;
    if (joinBytes >= 0)
        wire.prepend({0, QByteArray(joinBytes, 'j')});
    for (Delays delays : {Delays::None, Delays::EveryOtherLate, Delays::Random}) {
        FloodQuota quota;
        const QList<qint64> at = arrivals(wire, delays);
        for (qsizetype i = 0; i < wire.size(); ++i) {
            const int bytes = int(wire[i].line.size());
            const FloodQuota::Verdict verdict = quota.admit(bytes, at[i]);
            const QByteArray where = "line " + QByteArray::number(i) + " arriving at " + QByteArray::number(at[i]) +
                                     " ms, delays " + QByteArray::number(int(delays));
            if (SendPacer::costOf(bytes) <= kLinesPerWindow) {
                QVERIFY2(verdict == FloodQuota::Verdict::Accept, where);
            } else {
                // The server judges a line that alone exceeds the quota; it must not take
                // the connection with it.
                QVERIFY2(verdict == FloodQuota::Verdict::Drop || verdict == FloodQuota::Verdict::TooLong, where);
            }
        }
    }
}

void TestSendPacer::queueIsBounded()
{
    SendPacer pacer;
    for (qsizetype i = 0; i < kMaxWaitingLines; ++i)
        QVERIFY(pacer.enqueue(lineOf(int(i), 5)));
    QVERIFY(!pacer.enqueue("refused"));
    QCOMPARE(pacer.queuedCount(), kMaxWaitingLines);

    QCOMPARE(pacer.takeDue(0).size(), kLinesPerWindow);
    for (int i = 0; i < kLinesPerWindow; ++i)
        QVERIFY(pacer.enqueue("room again"));
    QVERIFY(!pacer.enqueue("refused"));
    // The refused lines never went in: the first waiting line is still the fifth offered.
    QCOMPARE(pacer.takeDue(kWindowMs).first(), lineOf(kLinesPerWindow, 5));
}

void TestSendPacer::clearDropsLinesAndHistory()
{
    SendPacer pacer;
    for (int i = 0; i < 7; ++i)
        pacer.enqueue(lineOf(i, 5));
    QCOMPARE(pacer.takeDue(1000).size(), 4);
    QCOMPARE(pacer.clear(), 3);
    QCOMPARE(pacer.queuedCount(), 0);
    QCOMPARE(pacer.msUntilNext(1000), -1);
    QVERIFY(pacer.takeDue(1000).isEmpty());
    // A new connection starts with a quota of its own.
    pacer.enqueue("new connection");
    QCOMPARE(pacer.msUntilNext(1001), 0);
    QCOMPARE(pacer.takeDue(1001), QByteArrayList{"new connection"});
    QCOMPARE(pacer.clear(), 0);
}

void TestSendPacer::msUntilNext()
{
    SendPacer pacer;
    QCOMPARE(pacer.msUntilNext(0), -1);
    pacer.recordSent(5, 100);
    pacer.recordSent(5, 200);
    pacer.recordSent(5, 300);
    pacer.enqueue(lineOf(0, 80)); // two units: waits for the first to leave
    QCOMPARE(pacer.msUntilNext(300), 100 + kWindowMs - 300);
    QCOMPARE(pacer.msUntilNext(100 + kWindowMs - 1), 1);
    QVERIFY(pacer.takeDue(100 + kWindowMs - 1).isEmpty());
    QCOMPARE(pacer.msUntilNext(100 + kWindowMs), 0);
    QCOMPARE(pacer.takeDue(100 + kWindowMs).size(), 1);
    QCOMPARE(pacer.msUntilNext(100 + kWindowMs), -1);
}

void TestSendPacer::linesSentAroundTheQueueAllCount()
{
    // More lines around the queue than its history keeps apart: they are merged, never
    // forgotten, so a queued line still waits at least until enough of them have left.
    SendPacer pacer;
    for (int i = 0; i < 10; ++i)
        pacer.recordSent(5, i * 100);
    pacer.enqueue("waits");
    // Exactly, the window holds 3 units once the 7th (sent at 600 ms) has left.
    const qint64 neededMs = 600 + kWindowMs;
    QVERIFY(pacer.msUntilNext(900) >= neededMs - 900);
    QVERIFY(pacer.takeDue(neededMs - 1).isEmpty());
    // And it is not held beyond the last of them leaving.
    QCOMPARE(pacer.takeDue(900 + kWindowMs), QByteArrayList{"waits"});
}

QTEST_APPLESS_MAIN(TestSendPacer)
#include "tst_sendpacer.moc"
