/*
 * Table-driven test of convertInterval, which turns an interval text into milliseconds or no
 * value. Rows cover the accepted range 0 to 65535 after rounding, half-to-even rounding of
 * fractions, exponents and the &H and &O radix forms, and texts that must be refused. convert maps
 * an empty optional to -1 and compares it with the table's column.
 */
#include "bots/IntervalConversion.h"

#include <QTest>

class TestIntervalConversion : public QObject {
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
};

// -1 stands for "not a valid period".
void TestIntervalConversion::convert_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expectedMs");

    QTest::newRow("plain") << QByteArray("10000") << 10000;
    QTest::newRow("blanks around") << QByteArray(" 10000 ") << 10000;
    QTest::newRow("tabs around") << QByteArray("\t10000\t") << 10000;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("largest") << QByteArray("65535") << 65535;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    // A point with no digits after it is still accepted as a whole number.
    QTest::newRow("point last") << QByteArray("5.") << 5;

    // Halves round to the even neighbour: 2.5 goes down to 2, 3.5 goes up to 4, and 0.5 goes to 0.
    QTest::newRow("half to even, down") << QByteArray("2.5") << 2;
    QTest::newRow("half to even, up") << QByteArray("3.5") << 4;
    QTest::newRow("half to zero") << QByteArray("0.5") << 0;
    QTest::newRow("above half") << QByteArray("2.51") << 3;
    QTest::newRow("below half") << QByteArray("2.49") << 2;
    QTest::newRow("largest after rounding") << QByteArray("65535.4") << 65535;
    // The range check comes after rounding: 65535.4 rounds to 65535 and passes, while 65535.5
    // rounds to the even 65536 and is refused.
    QTest::newRow("rounds past the largest") << QByteArray("65535.5") << -1;
    // A negative text is refused only if it rounds below zero: -0.4 and -0.5 both round to 0, but
    // -0.6 rounds to -1.
    QTest::newRow("small negative rounds to zero") << QByteArray("-0.4") << 0;
    QTest::newRow("negative half rounds to zero") << QByteArray("-0.5") << 0;
    QTest::newRow("rounds to -1") << QByteArray("-0.6") << -1;

    QTest::newRow("exponent") << QByteArray("1e3") << 1000;
    QTest::newRow("hex") << QByteArray("&H10") << 16;
    QTest::newRow("hex, largest") << QByteArray(" &HFFFF ") << 65535;
    QTest::newRow("octal") << QByteArray("&O17") << 15;
    // Underflow gives 0, a valid period, while overflow such as 1e400 is refused.
    QTest::newRow("too small for a double") << QByteArray("1e-400") << 0;

    QTest::newRow("negative") << QByteArray("-1") << -1;
    QTest::newRow("too large") << QByteArray("65536") << -1;
    QTest::newRow("far too large") << QByteArray("100000000000000000000") << -1;
    QTest::newRow("beyond a double") << QByteArray("1e400") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("blanks only") << QByteArray(" \t ") << -1;
    QTest::newRow("letters") << QByteArray("abc") << -1;
    QTest::newRow("number then letter") << QByteArray("10x") << -1;
    // Blanks and tabs are trimmed only at the ends; inside the number they make it invalid, and so
    // does a trailing CR LF.
    QTest::newRow("blank inside") << QByteArray("1 0") << -1;
    QTest::newRow("tab inside") << QByteArray("1\t0") << -1;
    QTest::newRow("line end after it") << QByteArray("10\r\n") << -1;
    QTest::newRow("exponent letter alone") << QByteArray("1e") << -1;
    QTest::newRow("hex without digits") << QByteArray("&H") << -1;
    QTest::newRow("hex with letter after") << QByteArray("&H1G") << -1;
    QTest::newRow("point alone") << QByteArray(".") << -1;
    QTest::newRow("infinity spelled out") << QByteArray("inf") << -1;
    QTest::newRow("nan spelled out") << QByteArray("nan") << -1;
}

void TestIntervalConversion::convert()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expectedMs);
    const std::optional<int> ms = convertInterval(text);
    // value_or(-1) folds "no result" into -1, which cannot clash with a real result because
    // accepted values are never negative.
    QCOMPARE(ms.value_or(-1), expectedMs);
}

QTEST_APPLESS_MAIN(TestIntervalConversion)
#include "tst_intervalconversion.moc"
