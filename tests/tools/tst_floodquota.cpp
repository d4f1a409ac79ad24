// FloodQuota: the real server's line quota, with time passed in.
#include "tools/chatserver/FloodQuota.h"

#include <QTest>

using Verdict = FloodQuota::Verdict;
// These declarations let the QTest data columns hold Verdict and QList<Step>.
Q_DECLARE_METATYPE(Verdict)

namespace {

// One call to admit: the time in ms, the line length in characters and the verdict expected.
struct Step {
    qint64 atMs;
    int chars;
    Verdict verdict;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class tst_FloodQuota : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void verdicts_data();
    void verdicts();
    void disabledAcceptsAll();
};

void tst_FloodQuota::defaults()
{
    const FloodLimits limits;
    QVERIFY(limits.enabled);
    QCOMPARE(limits.dropAtCount, 5);
    QCOMPARE(limits.disconnectAtCount, 10);
    QCOMPARE(limits.windowMs, 5000);
    QCOMPARE(limits.wrapChars, 40);
    QCOMPARE(limits.maxLineChars, 200);
}

void tst_FloodQuota::verdicts_data()
{
    QTest::addColumn<QList<Step>>("steps");
    const Verdict A = Verdict::Accept, D = Verdict::Drop, X = Verdict::Disconnect, L = Verdict::TooLong;
    // Each 5-character line counts one. The fifth line reaches dropAtCount, and the tenth reaches
    // disconnectAtCount.
    QTest::newRow("4 pass, 5-9 dropped, 10th closes")
        << QList<Step>{{0, 5, A},  {10, 5, A}, {20, 5, A}, {30, 5, A}, {40, 5, D},
                       {50, 5, D}, {60, 5, D}, {70, 5, D}, {80, 5, D}, {90, 5, X}};
    // A line stops counting once exactly windowMs have passed: the four lines at 0 are gone at
    // 5000, so four more pass. At 5001 the fifth in the window is dropped.
    QTest::newRow("counts expire after the window")
        << QList<Step>{{0, 5, A},    {0, 5, A},    {0, 5, A},    {0, 5, A},   {5000, 5, A},
                       {5000, 5, A}, {5000, 5, A}, {5000, 5, A}, {5001, 5, D}};
    // Dropped lines stay in the count. At 5000 the drops from 1000 to 4000 still count, so that
    // line is dropped too. At 13000 the line from 8000 has expired, the count is empty and the
    // line passes.
    QTest::newRow("dropped lines count too")
        << QList<Step>{{0, 5, A},    {0, 5, A},    {0, 5, A},    {0, 5, A},    {1000, 5, D}, {2000, 5, D}, {3000, 5, D},
                       {4000, 5, D}, {5000, 5, D}, {6000, 5, D}, {7000, 5, D}, {8000, 5, D}, {13000, 5, A}};
    // A line counts once per started 40 characters, so three lines of 40 plus one of 41 (counting
    // two) make 5.
    QTest::newRow("40 chars count one, 41 two") << QList<Step>{{0, 40, A}, {0, 40, A}, {0, 40, A}, {0, 41, D}};
    // 200 characters count 5 and are dropped; 160 more count 4, for 9; the next line makes 10 and
    // disconnects.
    QTest::newRow("200 chars count five") << QList<Step>{{0, 200, D}, {0, 160, D}, {0, 1, X}};
    // Lines over maxLineChars get TooLong and add nothing: afterwards four short lines still pass
    // and the fifth is dropped.
    QTest::newRow("over 200 refused, not counted")
        << QList<Step>{{0, 201, L}, {0, 5000, L}, {0, 5, A}, {0, 5, A}, {0, 5, A}, {0, 5, A}, {0, 5, D}};
}

void tst_FloodQuota::verdicts()
{
    QFETCH(QList<Step>, steps);
    FloodQuota quota;
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps.at(i);
        // One quota takes every step of the row, so counts carry from step to step.
        QCOMPARE(quota.admit(step.chars, step.atMs), step.verdict);
    }
}

void tst_FloodQuota::disabledAcceptsAll()
{
    // A disabled quota accepts even lines over maxLineChars, without end.
    FloodQuota quota(FloodLimits::disabled());
    for (int i = 0; i < 100; ++i)
        QCOMPARE(quota.admit(1000, 0), Verdict::Accept);
}

QTEST_APPLESS_MAIN(tst_FloodQuota)
#include "tst_floodquota.moc"
