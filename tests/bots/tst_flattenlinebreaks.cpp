// flattenLineBreaks: one send stays one server line.
#include "bots/FlattenLineBreaks.h"

#include <QTest>

class TestFlattenLineBreaks : public QObject {
    Q_OBJECT

private slots:
    void flatten_data();
    void flatten();
};

// Each break character becomes exactly one blank, so CR LF turns into two blanks rather than one.
void TestFlattenLineBreaks::flatten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("hello") << QStringLiteral("hello");
    QTest::newRow("pasted command") << QStringLiteral("hi\r\n/quit") << QStringLiteral("hi  /quit");
    QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a b");
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a b");
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a  b");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a b");
    // Four break characters give four blanks: nothing is dropped or merged.
    QTest::newRow("breaks only") << QStringLiteral("\r\n\u2028\u2029") << QStringLiteral("    ");
    QTest::newRow("break at the ends") << QStringLiteral("\n/join x\n") << QStringLiteral(" /join x ");
    // Only line breaks change: other controls, other separators and non-ASCII text stay.
    QTest::newRow("tab, vertical tab, form feed") << QStringLiteral("a\tb\vc\fd") << QStringLiteral("a\tb\vc\fd");
    // U+0085 is left alone, so the replaced set is exactly CR, LF, U+2028 and U+2029.
    QTest::newRow("next line U+0085 stays") << QStringLiteral("a\u0085b") << QStringLiteral("a\u0085b");
    QTest::newRow("NUL stays") << QString(QStringLiteral("a%1b")).arg(QChar(0))
                               << QString(QStringLiteral("a%1b")).arg(QChar(0));
    // Non-ASCII text, including a character outside the BMP held as a surrogate pair, passes
    // through; only the trailing CR LF becomes two blanks.
    QTest::newRow("accents and emoji") << QStringLiteral("Grüße 😀\r\n") << QStringLiteral("Grüße 😀  ");
    QTest::newRow("U+2027 and U+202A stay") << QStringLiteral("\u2027\u202A") << QStringLiteral("\u2027\u202A");
}

void TestFlattenLineBreaks::flatten()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString flat = flattenLineBreaks(text);
    QCOMPARE(flat, expected);
    // The length must equal the input's, which holds only if each break maps to one character; a
    // version that collapsed CR LF would fail here even with matching text.
    QCOMPARE(flat.size(), text.size());
    // Checks directly that none of the four breaks survive, apart from the expected column.
    for (QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)})
        QVERIFY(!flat.contains(c));
}

QTEST_APPLESS_MAIN(TestFlattenLineBreaks)
#include "tst_flattenlinebreaks.moc"
