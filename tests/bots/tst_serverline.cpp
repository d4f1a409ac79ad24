/*
 * Checks two readers of chat server lines. parseServerLine yields a numeric code, read from the
 * head that ends one byte before the first quote, and a message, made of the bytes after the first
 * quote up to the last byte of the line. isLoginConfirmation accepts only lines that begin with
 * the exact bytes "2010 NAME" followed by a blank or the end of the line. The parse rows show the
 * number reader accepting signs, leading zeros, decimals and an "&H" hex form. The confirmation
 * rows show that the confirmation check rejects each of those.
 */
#include "ParseServerLine.h"

#include <QTest>

class TestServerLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void loginConfirmation_data();
    void loginConfirmation();
};

void TestServerLine::parse_data()
{
    // The code column is a double because parse() compares the parsed code to it exactly.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("code");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("error") << QByteArray("1019 ERROR \"No such user.\"") << 1019.0 << QByteArray("No such user.");
    // A single leading LF is removed before anything is read.
    QTest::newRow("after a line end") << QByteArray("\n1019 ERROR \"No such user.\"") << 1019.0
                                      << QByteArray("No such user.");
    // Only one LF is removed; the number reader passes over the second one.
    QTest::newRow("two LFs") << QByteArray("\n\n1019 ERROR \"x\"") << 1019.0 << QByteArray("x");
    // A blank after the remaining LF makes the code 0, whereas a blank at the very start still
    // gives 1019, as in the "leading and doubled spaces" row.
    QTest::newRow("second LF is a word of its own") << QByteArray("\n\n 1019 ERROR \"x\"") << 0.0 << QByteArray("x");
    QTest::newRow("LF alone") << QByteArray("\n") << 0.0 << QByteArray();
    QTest::newRow("empty") << QByteArray() << 0.0 << QByteArray();
    QTest::newRow("info") << QByteArray("1018 INFO \"Welcome.\"") << 1018.0 << QByteArray("Welcome.");
    // Without a quote the message is empty, whatever words follow the code.
    QTest::newRow("login confirmed") << QByteArray("2010 NAME IdlerOne") << 2010.0 << QByteArray();
    QTest::newRow("user list") << QByteArray("1001 USER IdlerOne 0010 [CHAT]") << 1001.0 << QByteArray();
    QTest::newRow("greeting line") << QByteArray("Username: IdlerOne") << 0.0 << QByteArray();

    QTest::newRow("no quote") << QByteArray("1019 ERROR") << 1019.0 << QByteArray();
    QTest::newRow("empty quotes") << QByteArray("1019 ERROR \"\"") << 1019.0 << QByteArray();
    QTest::newRow("quote last") << QByteArray("1019 ERROR \"") << 1019.0 << QByteArray();
    QTest::newRow("quote second to last") << QByteArray("1019 ERROR \"x") << 1019.0 << QByteArray();
    // The message runs from the first quote to the last byte, so quotes inside it are kept.
    QTest::newRow("quotes inside") << QByteArray("1019 ERROR \"Say \"hi\" now.\"") << 1019.0
                                   << QByteArray("Say \"hi\" now.");
    // The last byte is dropped as if it were the closing quote, so "abc" gives "ab".
    QTest::newRow("closing quote missing") << QByteArray("1019 ERROR \"abc") << 1019.0 << QByteArray("ab");
    QTest::newRow("leading and doubled spaces") << QByteArray(" 1019  ERROR \"x\"") << 1019.0 << QByteArray("x");
    // With the quote as the first byte the head is empty, so the code is 0.
    QTest::newRow("quote first") << QByteArray("\"x\"") << 0.0 << QByteArray("x");
    QTest::newRow("quote second") << QByteArray("a\"x\"") << 0.0 << QByteArray("x");
    QTest::newRow("spaces then quote") << QByteArray("  \"x\"") << 0.0 << QByteArray("x");
    // The head ends one character before the quote, which is normally the space.
    QTest::newRow("quote right after the code") << QByteArray("1019\"x\"") << 101.0 << QByteArray("x");
    QTest::newRow("code then quote") << QByteArray("1019 \"x\"") << 1019.0 << QByteArray("x");
    // Digits inside the quoted message never count as the code.
    QTest::newRow("code from the head only")
        << QByteArray("1005 TALK name 0010 \"1019\"") << 1005.0 << QByteArray("1019");
    QTest::newRow("user flags update") << QByteArray("1009 USER IdlerTwo 0012") << 1009.0 << QByteArray();

    QTest::newRow("leading zero") << QByteArray("01019 ERROR \"m\"") << 1019.0 << QByteArray("m");
    QTest::newRow("point zero") << QByteArray("1019.0 ERROR \"m\"") << 1019.0 << QByteArray("m");
    QTest::newRow("trailing letter") << QByteArray("1019x ERROR \"m\"") << 1019.0 << QByteArray("m");
    QTest::newRow("extra digit") << QByteArray("10190 ERROR \"m\"") << 10190.0 << QByteArray("m");
    QTest::newRow("leading letter") << QByteArray("x1019 ERROR \"m\"") << 0.0 << QByteArray("m");
    QTest::newRow("negative") << QByteArray("-1019 ERROR \"m\"") << -1019.0 << QByteArray("m");
    // "&H" reads hex digits: 3FB is 3*256 + 15*16 + 11 = 1019.
    QTest::newRow("hex code") << QByteArray("&H3FB ERROR \"m\"") << 1019.0 << QByteArray("m");
    QTest::newRow("tab after the code") << QByteArray("1019\tERROR \"m\"") << 1019.0 << QByteArray("m");

    // A quote counts wherever it stands, also beyond what a 16-bit position could hold.
    const QByteArray farWords = QByteArray(40000, 'w');
    QTest::newRow("quote far away") << QByteArray("1019 ERROR " + farWords + " \"far\"") << 1019.0 << QByteArray("far");
    // Even 40000 bytes in, the head still ends one byte before the quote, so "1019" is cut to 101.
    QTest::newRow("quote far away cuts the word")
        << QByteArray(QByteArray(40000, ' ') + "1019\"x\"") << 101.0 << QByteArray("x");
}

void TestServerLine::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(double, code);
    const ServerLine parsed = parseServerLine(line);
    // On failure, the code is printed with 17 significant digits, so any rounding difference
    // shows.
    QVERIFY2(parsed.code == code, qPrintable(QString::number(parsed.code, 'g', 17)));
    QTEST(parsed.message, "message");
}

void TestServerLine::loginConfirmation_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("confirms");

    QTest::newRow("2010 NAME and the account") << QByteArray("2010 NAME IdlerOne") << true;
    QTest::newRow("after a line end") << QByteArray("\n2010 NAME IdlerOne") << true;
    // Nothing has to follow "2010 NAME".
    QTest::newRow("two words and nothing more") << QByteArray("2010 NAME") << true;
    QTest::newRow("anything after the blank") << QByteArray("2010 NAME \"x\" y") << true;

    // Numbers that read as 2010 but are not the word.
    QTest::newRow("a date") << QByteArray("2010-01-01 maintenance tonight") << false;
    QTest::newRow("hexadecimal") << QByteArray("&H7DA x") << false;
    QTest::newRow("exponent") << QByteArray("2.01E3 x") << false;
    // These forms all read as 2010 through the number reader, so the check compares bytes rather
    // than the parsed number.
    QTest::newRow("point zero") << QByteArray("2010.0 NAME x") << false;
    QTest::newRow("leading zero") << QByteArray("02010 NAME x") << false;
    QTest::newRow("sign") << QByteArray("+2010 NAME x") << false;
    QTest::newRow("tab for the blank") << QByteArray("2010\tNAME x") << false;
    // Only one leading LF is tolerated, as in parseServerLine.
    QTest::newRow("two LFs") << QByteArray("\n\n2010 NAME x") << false;
    // The words themselves, exactly.
    QTest::newRow("no blank") << QByteArray("2010NAME") << false;
    QTest::newRow("code alone") << QByteArray("2010") << false;
    QTest::newRow("code and a blank") << QByteArray("2010 ") << false;
    QTest::newRow("lower case") << QByteArray("2010 name IdlerOne") << false;
    QTest::newRow("longer word") << QByteArray("2010 NAMES x") << false;
    // The word must end at a blank or at the end of the line; a quote straight after it fails.
    QTest::newRow("quote after the word") << QByteArray("2010 NAME\"x\"") << false;
    QTest::newRow("other word") << QByteArray("2010 INFO \"x\"") << false;
    QTest::newRow("two blanks") << QByteArray("2010  NAME x") << false;
    // A blank in front is rejected here, although parsing accepts it.
    QTest::newRow("blank in front") << QByteArray(" 2010 NAME x") << false;
    QTest::newRow("other code") << QByteArray("1019 NAME x") << false;
    QTest::newRow("in a greeting") << QByteArray("Welcome! 2010 NAME x") << false;
    // Empty input confirms nothing.
    QTest::newRow("empty") << QByteArray() << false;
}

void TestServerLine::loginConfirmation()
{
    QFETCH(QByteArray, line);
    // QTEST fetches the "confirms" column itself and compares it with the result.
    QTEST(isLoginConfirmation(line), "confirms");
}

QTEST_APPLESS_MAIN(TestServerLine)
#include "tst_serverline.moc"
