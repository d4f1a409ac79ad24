/*
 * Tests numericValue, which reads the number at the start of a word and gives 0 when there is
 * none, and scanNumber, which also reports whether a number was found, how many bytes it used and
 * whether it overflowed. As the rows show, tabs and line feeds are skipped inside a number unless
 * the Contiguous layout is asked for, while a space or CR ends it. &H and &O read hex and octal,
 * and D works as an exponent letter like E. Values beyond a double give 0, and so do underflows.
 */
#include "bots/NumericValue.h"

#include <QTest>

class TestNumericValue : public QObject {
    Q_OBJECT

private slots:
    void value_data();
    void value();
    void scan_data();
    void scan();
};

void TestNumericValue::value_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<double>("expected");

    QTest::newRow("code") << QByteArray("1019") << 1019.0;
    QTest::newRow("leading zero") << QByteArray("01019") << 1019.0;
    QTest::newRow("point zero") << QByteArray("1019.0") << 1019.0;
    // Reading stops at the first byte that cannot continue the number, so 1019x gives 1019 while
    // x1019 gives 0.
    QTest::newRow("trailing letter") << QByteArray("1019x") << 1019.0;
    QTest::newRow("extra digit") << QByteArray("10190") << 10190.0;
    QTest::newRow("leading letter") << QByteArray("x1019") << 0.0;
    QTest::newRow("negative") << QByteArray("-1019") << -1019.0;
    QTest::newRow("plus sign") << QByteArray("+1019") << 1019.0;
    // A second point ends the number: 1.2.3 reads as 1.2.
    QTest::newRow("second point ends it") << QByteArray("1.2.3") << 1.2;
    QTest::newRow("point first") << QByteArray(".5") << 0.5;
    QTest::newRow("point last") << QByteArray("5.") << 5.0;
    QTest::newRow("fraction") << QByteArray("0.1") << 0.1;

    QTest::newRow("tab before") << QByteArray("\t1019") << 1019.0;
    // Tabs and LFs are skipped even between digits, so 10, tab, 19 reads as 1019, while a space or
    // a CR ends the number at 10.
    QTest::newRow("tab inside") << QByteArray("10\t19") << 1019.0;
    QTest::newRow("LF inside") << QByteArray("1\n0\n1\n9") << 1019.0;
    QTest::newRow("tabs and LFs around") << QByteArray("\n\t1019\t\n") << 1019.0;
    // A tab between the sign and the digits is skipped too, giving -5.
    QTest::newRow("tab between sign and digits") << QByteArray("-\t5") << -5.0;
    QTest::newRow("space is not skipped") << QByteArray("10 19") << 10.0;
    QTest::newRow("CR is not skipped") << QByteArray("10\r19") << 10.0;

    QTest::newRow("hex") << QByteArray("&H3FB") << 1019.0;
    QTest::newRow("hex lower case") << QByteArray("&h3fb") << 1019.0;
    QTest::newRow("hex stops at non-digit") << QByteArray("&H3FBG") << 1019.0;
    QTest::newRow("hex with tab") << QByteArray("&H3\tFB") << 1019.0;
    // Hex digits build the value beyond 64 bits: &H1 followed by twenty zeros is 16^20, about
    // 1.2e24, which a double holds exactly because it is a power of two.
    QTest::newRow("hex beyond 64 bits") << QByteArray("&H1" + QByteArray(20, '0')) << 1208925819614629174706176.0;
    QTest::newRow("octal") << QByteArray("&O1773") << 1019.0;
    QTest::newRow("octal lower case") << QByteArray("&o1773") << 1019.0;
    QTest::newRow("octal stops at 8") << QByteArray("&O17738") << 1019.0;
    QTest::newRow("hex without digits") << QByteArray("&H") << 0.0;
    // &O9 has no octal digit, so nothing is read and the value is 0; a sign before the & also
    // gives 0.
    QTest::newRow("octal without digits") << QByteArray("&O9") << 0.0;
    QTest::newRow("unknown radix") << QByteArray("&X10") << 0.0;
    QTest::newRow("sign before radix") << QByteArray("-&H10") << 0.0;
    // A hex or octal value too large for a double gives 0, as decimal overflow does.
    QTest::newRow("hex out of range") << QByteArray("&H" + QByteArray(300, 'F')) << 0.0;
    QTest::newRow("octal out of range") << QByteArray("&O" + QByteArray(400, '7')) << 0.0;

    QTest::newRow("exponent") << QByteArray("1.019e3") << 1019.0;
    QTest::newRow("exponent upper case") << QByteArray("1.019E3") << 1019.0;
    // D and d count as exponent letters: 1019D0 is 1019, and 10190d-1 is 1019.0.
    QTest::newRow("exponent D") << QByteArray("1019D0") << 1019.0;
    QTest::newRow("exponent d, negative") << QByteArray("10190d-1") << 1019.0;
    QTest::newRow("exponent with plus") << QByteArray("1E+3") << 1000.0;
    // An exponent letter or sign with no digits after it is not part of the number, so 1e and 1e+
    // read as 1.
    QTest::newRow("exponent without digits") << QByteArray("1e") << 1.0;
    QTest::newRow("exponent sign without digits") << QByteArray("1e+") << 1.0;
    // The E of ERROR after a tab would start an exponent, but no digits follow it, so only 1019 is
    // read.
    QTest::newRow("exponent letter then word") << QByteArray("1019\tERROR") << 1019.0;
    QTest::newRow("second exponent ends it") << QByteArray("1e3e4") << 1000.0;

    QTest::newRow("16 digits") << QByteArray("1234567890123456") << 1234567890123456.0;
    // Thirty digits must give the same nearest double as the literal in the expected column, so
    // the digits cannot be cut short at around 16.
    QTest::newRow("30 digits") << QByteArray("123456789012345678901234567890") << 123456789012345678901234567890.0;
    QTest::newRow("beyond a double") << QByteArray("1e400") << 0.0;
    QTest::newRow("beyond a double, negative") << QByteArray("-1e400") << 0.0;
    QTest::newRow("beyond a double, digits") << QByteArray("1" + QByteArray(400, '0')) << 0.0;
    QTest::newRow("too small for a double") << QByteArray("1e-400") << 0.0;
    // Zero stays zero however large its exponent, rather than counting as an overflow.
    QTest::newRow("zero with a huge exponent") << QByteArray("0e99999999999999999999") << 0.0;

    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("sign alone") << QByteArray("-") << 0.0;
    QTest::newRow("plus alone") << QByteArray("+") << 0.0;
    QTest::newRow("point alone") << QByteArray(".") << 0.0;
    QTest::newRow("sign and point") << QByteArray("-.") << 0.0;
    QTest::newRow("tabs only") << QByteArray("\t\n") << 0.0;
    // Words such as inf and nan are not read as numbers.
    QTest::newRow("words are not numbers") << QByteArray("inf") << 0.0;
    QTest::newRow("nan is not a number") << QByteArray("nan") << 0.0;
}

void TestNumericValue::value()
{
    QFETCH(QByteArray, word);
    QFETCH(double, expected);
    const double actual = numericValue(word);
    // Exact: the event code is compared with ==, so a near miss must show as a failure.
    QVERIFY2(actual == expected, qPrintable(QString("%1 != %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

void TestNumericValue::scan_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("contiguous");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("outOfRange");
    QTest::addColumn<double>("value");

    // length counts only the bytes of the number itself: 4 for 1019x.
    QTest::newRow("number then letter") << QByteArray("1019x") << false << true << qsizetype(4) << false << 1019.0;
    // length stops before an exponent letter or sign that has no digits after it.
    QTest::newRow("exponent letter not taken") << QByteArray("1e") << false << true << qsizetype(1) << false << 1.0;
    QTest::newRow("exponent sign not taken") << QByteArray("1e-") << false << true << qsizetype(1) << false << 1.0;
    QTest::newRow("point taken") << QByteArray("5.") << false << true << qsizetype(2) << false << 5.0;
    // The leading tab of \t1019\t is counted but the trailing one is not, giving 5.
    QTest::newRow("trailing tab not counted")
        << QByteArray("\t1019\t") << false << true << qsizetype(5) << false << 1019.0;
    // The inner tab of 1, tab, 0 is counted, giving length 3 and value 10; the space then ends the
    // number.
    QTest::newRow("tab inside counted") << QByteArray("1\t0 ") << false << true << qsizetype(3) << false << 10.0;
    // In the Contiguous layout a tab ends the number, so only 1 is read, and a leading tab means
    // nothing is found.
    QTest::newRow("contiguous: tab ends it") << QByteArray("1\t0") << true << true << qsizetype(1) << false << 1.0;
    QTest::newRow("contiguous: leading tab") << QByteArray("\t1") << true << false << qsizetype(0) << false << 0.0;
    QTest::newRow("hex") << QByteArray("&H10z") << false << true << qsizetype(4) << false << 16.0;
    QTest::newRow("hex without digits") << QByteArray("&Hz") << false << false << qsizetype(0) << false << 0.0;
    QTest::newRow("sign alone") << QByteArray("-x") << false << false << qsizetype(0) << false << 0.0;
    // An overflowing number is still found, with its full length, but its value is 0 and
    // outOfRange is set.
    QTest::newRow("overflow") << QByteArray("1e400") << false << true << qsizetype(5) << true << 0.0;
    QTest::newRow("overflow, leading fraction zeros")
        << QByteArray("0.00" + QByteArray(400, '9') + "e311") << false << true << qsizetype(408) << true << 0.0;
    // Underflow is not out of range: the value becomes 0, but outOfRange stays false.
    QTest::newRow("underflow") << QByteArray("1e-400") << false << true << qsizetype(6) << false << 0.0;
    QTest::newRow("underflow, many digits")
        << QByteArray(400, '9') + "e-800" << false << true << qsizetype(405) << false << 0.0;
}

void TestNumericValue::scan()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, contiguous);
    const NumberScan scan =
        scanNumber(text, contiguous ? NumberLayout::Contiguous : NumberLayout::SkipTabsAndLineFeeds);
    QTEST(scan.found, "found");
    QTEST(scan.length, "length");
    QTEST(scan.outOfRange, "outOfRange");
    QFETCH(double, value);
    // Compared with == for the same exactness reason as in value().
    QVERIFY2(scan.value == value, qPrintable(QString::number(scan.value, 'g', 17)));
}

QTEST_APPLESS_MAIN(TestNumericValue)
#include "tst_numericvalue.moc"
