// PasswordMask: every occurrence of either password in server text shows as "****",
// overlaps included; passwords under 4 bytes are left alone; and a text's end that holds
// the first bytes of a password is recognised.
#include "bots/PasswordMask.h"

#include <QTest>

// Each *_data slot fills a table with addColumn and newRow, and QtTest then runs the slot of the
// same name once per row, reading the columns by name through QFETCH.
class TestPasswordMask : public QObject {
    Q_OBJECT

private slots:
    void apply_data();
    void apply();
    void endsWithStartOfPassword_data();
    void endsWithStartOfPassword();
};

void TestPasswordMask::apply_data()
{
    // These names and types must match the QFETCH calls in apply(), or the run fails.
    QTest::addColumn<QByteArrayList>("passwords");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    // The password holds '=', a comma, a space and a backslash, so the rows check that such bytes
    // are matched literally, never read as separators or pattern syntax.
    const QByteArrayList pw{"s3cr=t, \\pw"};
    QTest::newRow("no password in the text") << pw << QByteArray("Login failed.") << QByteArray("Login failed.");
    QTest::newRow("empty text") << pw << QByteArray() << QByteArray();
    // Eleven password bytes become exactly four asterisks, so the mask never shows how long the
    // password is.
    QTest::newRow("a name read from the password line")
        << pw << QByteArray("1019 ERROR \"s3cr=t, \\pw is not a valid account\"")
        << QByteArray("1019 ERROR \"**** is not a valid account\"");
    QTest::newRow("the whole text") << pw << QByteArray("s3cr=t, \\pw") << QByteArray("****");
    QTest::newRow("twice, apart") << pw << QByteArray("s3cr=t, \\pw and s3cr=t, \\pw") << QByteArray("**** and ****");
    // Two adjacent occurrences give two masks, eight asterisks, not one merged mask.
    QTest::newRow("twice, adjacent") << pw << QByteArray("s3cr=t, \\pws3cr=t, \\pw") << QByteArray("********");
    // A cut-off password is left as it is by apply(); only endsWithStartOfPassword() reports it.
    QTest::newRow("only its start") << pw << QByteArray("You said: s3cr=t") << QByteArray("You said: s3cr=t");
    QTest::newRow("case matters") << pw << QByteArray("S3CR=T, \\PW") << QByteArray("S3CR=T, \\PW");
    // Where occurrences overlap, none of their bytes is left over.
    QTest::newRow("overlapping itself") << QByteArrayList{"aaaa"} << QByteArray("xaaaaaay") << QByteArray("x****y");
    // "abcd" covers bytes 1 to 4 and "cdef" bytes 3 to 6, so their union, bytes 1 to 6, becomes a
    // single "****".
    QTest::newRow("the two passwords overlapping")
        << QByteArrayList{"abcd", "cdef"} << QByteArray("xabcdefy") << QByteArray("x****y");
    QTest::newRow("one password inside the other")
        << QByteArrayList{"abcdef", "bcde"} << QByteArray("abcdef bcde") << QByteArray("**** ****");
    QTest::newRow("the second account's password")
        << QByteArrayList{"first-pw", "second-pw"} << QByteArray("hello second-pw") << QByteArray("hello ****");
    // A search that falls back on a partial match must not skip the real one.
    QTest::newRow("after a false start") << QByteArrayList{"abac"} << QByteArray("ababac") << QByteArray("ab****");
    // In "aaaaab" the match fails at index 3 after "aaa"; keeping "aa" as a partial match finds
    // "aaab" at index 2, leaving "aa" in front.
    QTest::newRow("after a long false start") << QByteArrayList{"aaab"} << QByteArray("aaaaab") << QByteArray("aa****");
    // The length argument keeps the embedded NUL; from the literal alone, QByteArray would stop
    // before it.
    QTest::newRow("control bytes and NUL")
        << QByteArrayList{QByteArray("p\tw\0d", 5)} << QByteArray("<p\tw\0d>", 7) << QByteArray("<****>");
    QTest::newRow("exactly four bytes") << QByteArrayList{"abcd"} << QByteArray("abcd!") << QByteArray("****!");
    // Four bytes is the smallest password that is masked, as the row above shows.
    QTest::newRow("three bytes are not masked") << QByteArrayList{"abc"} << QByteArray("abc!") << QByteArray("abc!");
    QTest::newRow("an empty password is not masked") << QByteArrayList{""} << QByteArray("text") << QByteArray("text");
    QTest::newRow("a short password beside a long one")
        << QByteArrayList{"ab", "long-pw"} << QByteArray("ab long-pw") << QByteArray("ab ****");
    // With an empty list the text comes back unchanged.
    QTest::newRow("no passwords") << QByteArrayList{} << QByteArray("abcd") << QByteArray("abcd");
}

void TestPasswordMask::apply()
{
    QFETCH(QByteArrayList, passwords);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    // A fresh PasswordMask is built for every row, so no row depends on another.
    QCOMPARE(PasswordMask(passwords).apply(text), expected);
}

void TestPasswordMask::endsWithStartOfPassword_data()
{
    QTest::addColumn<QByteArrayList>("passwords");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");

    const QByteArrayList pw{"s3cr=t"};
    QTest::newRow("an ordinary end") << pw << QByteArray("Login failed.") << false;
    QTest::newRow("empty text") << pw << QByteArray() << false;
    // One matching byte is already enough, as long as it stands at the very end.
    QTest::newRow("its first byte") << pw << QByteArray("aaa s") << true;
    QTest::newRow("all but its last byte") << pw << QByteArray("aaa s3cr=") << true;
    QTest::newRow("the start earlier, not at the end") << pw << QByteArray("s3cr and more") << false;
    // Asterisks left by a mask are not taken for the start of the password.
    QTest::newRow("a mask at the end") << pw << QByteArray("aaa ****") << false;
    // A complete password at the end is not a start, unless its own tail begins it again, as in
    // the "abab" row below.
    QTest::newRow("the whole password, nothing cut off") << pw << QByteArray("aaa s3cr=t") << false;
    // The end of one occurrence can begin the next.
    QTest::newRow("a whole password whose end begins it again")
        << QByteArrayList{"abab"} << QByteArray("xabab") << true;
    // "xaaaa" ends in "aaa", which begins "aaab", although its last four bytes "aaaa" do not.
    QTest::newRow("a start after a false start") << QByteArrayList{"aaab"} << QByteArray("xaaaa") << true;
    QTest::newRow("the second account's password")
        << QByteArrayList{"first-pw", "second-pw"} << QByteArray("aaa sec") << true;
    // Passwords too short to be masked are also skipped here, the same way as in apply().
    QTest::newRow("a password too short to mask") << QByteArrayList{"abc"} << QByteArray("xab") << false;
}

void TestPasswordMask::endsWithStartOfPassword()
{
    QFETCH(QByteArrayList, passwords);
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    QCOMPARE(PasswordMask(passwords).endsWithStartOfPassword(text), expected);
}

// No QApplication is created; the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_APPLESS_MAIN(TestPasswordMask)
#include "tst_passwordmask.moc"
