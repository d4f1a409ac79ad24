#include "bots/ServerTextHandler.h"

#include "ServerTranscript.h"

#include <QByteArrayList>
#include <QTest>

class TestServerTextHandler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void arrivals_data();
    void arrivals();
    void transcript();
    void transcriptSplitAtEveryByte();
    void longRunWithoutLineEnd();
    void resetDropsUnfinishedLine();
    void manyLinesInOneArrival();
    void noCallbacksSet();
    void lastLine_data();
    void lastLine();
    void lastLineOfAFloodIsBounded();
    void serverErrorsAreMasked_data();
    void serverErrorsAreMasked();
    void refusal_data();
    void refusal();
    void refusalSplitAnywhere();
    void refusalHandlerMayReset();

private:
    void feed(const QByteArrayList& arrivals);

    ServerTextHandler m_handler;
    QByteArrayList m_errors;
    int m_loginsConfirmed = 0;
    int m_loginsRefused = 0;
    // The last line as it was when the refusal was reported.
    QByteArray m_lastLineAtRefusal;
};

void TestServerTextHandler::init()
{
    m_handler = ServerTextHandler();
    m_errors.clear();
    m_loginsConfirmed = 0;
    m_loginsRefused = 0;
    m_lastLineAtRefusal.clear();
    m_handler.onServerError = [this](const QByteArray& message) { m_errors.append(message); };
    m_handler.onLoginConfirmed = [this] { ++m_loginsConfirmed; };
    m_handler.onLoginRefused = [this] {
        ++m_loginsRefused;
        m_lastLineAtRefusal = m_handler.lastLine().toByteArray();
    };
}

void TestServerTextHandler::feed(const QByteArrayList& arrivals)
{
    for (const QByteArray& arrival : arrivals)
        m_handler.HandleServerText(arrival);
}

void TestServerTextHandler::arrivals_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("errors");
    QTest::addColumn<int>("loginsConfirmed");

    QTest::newRow("one error") << QByteArrayList{"1019 ERROR \"No such user.\"\r\n"} << QByteArrayList{"No such user."}
                               << 0;
    QTest::newRow("info is dropped") << QByteArrayList{"1018 INFO \"Welcome.\"\r\n"} << QByteArrayList{} << 0;
    QTest::newRow("errors in order") << QByteArrayList{"1019 ERROR \"a\"\r\n1019 ERROR \"b\"\r\n1019 ERROR \"c\"\r\n"}
                                     << QByteArrayList{"a", "b", "c"} << 0;
    QTest::newRow("error without quote") << QByteArrayList{"1019 ERROR\r\n"} << QByteArrayList{""} << 0;
    QTest::newRow("talk that says 1019") << QByteArrayList{"1005 TALK name 0010 \"1019\"\r\n"} << QByteArrayList{} << 0;
    QTest::newRow("line in two arrivals")
        << QByteArrayList{"1019 ERROR \"No such", " user.\"\r\n"} << QByteArrayList{"No such user."} << 0;
    QTest::newRow("unfinished line waits")
        << QByteArrayList{"1019 ERROR \"a\"\r\n1019 ERROR \"b\""} << QByteArrayList{"a"} << 0;
    QTest::newRow("CR LF CR LF") << QByteArrayList{"\r\n\r\n"} << QByteArrayList{} << 0;
    QTest::newRow("empty line between errors")
        << QByteArrayList{"1019 ERROR \"a\"\r\n\r\n1019 ERROR \"b\"\r\n"} << QByteArrayList{"a", "b"} << 0;
    QTest::newRow("login confirmed") << QByteArrayList{"Password: \r\n2010 NAME IdlerOne\r\n"} << QByteArrayList{} << 1;
    QTest::newRow("login line unfinished") << QByteArrayList{"\r\n2010 NAME IdlerOne"} << QByteArrayList{} << 0;
    QTest::newRow("a date is no confirmation")
        << QByteArrayList{"Password: \r\n2010-01-01 maintenance\r\n"} << QByteArrayList{} << 0;
    QTest::newRow("a number that reads as 2010 is no confirmation")
        << QByteArrayList{"&H7DA x\r\n2.01E3 x\r\n2010NAME\r\n"} << QByteArrayList{} << 0;
    QTest::newRow("login failed") << QByteArrayList{"\r\nLogin failed.\r\n\r\nUsername: "} << QByteArrayList{} << 0;
    QTest::newRow("empty arrival") << QByteArrayList{""} << QByteArrayList{} << 0;
    QTest::newRow("empty arrivals around a split")
        << QByteArrayList{"", "1019 ERROR \"x\"\r", "", "\n", ""} << QByteArrayList{"x"} << 0;
}

void TestServerTextHandler::arrivals()
{
    QFETCH(QByteArrayList, arrivals);
    feed(arrivals);
    QTEST(m_errors, "errors");
    QTEST(m_loginsConfirmed, "loginsConfirmed");
}

void TestServerTextHandler::transcript()
{
    feed({serverTranscript()});
    QCOMPARE(m_errors, transcriptServerErrors());
    QCOMPARE(m_loginsConfirmed, 1);
}

void TestServerTextHandler::transcriptSplitAtEveryByte()
{
    const QByteArray stream = serverTranscript();
    for (qsizetype at = 0; at <= stream.size(); ++at) {
        init();
        feed({stream.first(at), stream.sliced(at)});
        QVERIFY2(m_errors == transcriptServerErrors(), qPrintable(QString("split at byte %1").arg(at)));
        QVERIFY2(m_loginsConfirmed == 1, qPrintable(QString("split at byte %1").arg(at)));
        QVERIFY2(m_loginsRefused == 0, qPrintable(QString("split at byte %1").arg(at)));
        QVERIFY2(m_handler.lastLine() == QByteArrayView("1019 ERROR \"Your message quota has been exceeded!\""),
                 qPrintable(QString("split at byte %1").arg(at)));
    }
}

void TestServerTextHandler::longRunWithoutLineEnd()
{
    // A server that never ends its line: the held bytes are handled as one line once they pass
    // the bound, and the connection goes on to work normally.
    const QByteArray prefix = "1019 ERROR \"";
    const QByteArray run = prefix + QByteArray(LineBuffer::kMaxPendingLineBytes + 1 - prefix.size(), 'x');
    feed({run.first(LineBuffer::kMaxPendingLineBytes)});
    QVERIFY(m_errors.isEmpty());
    feed({run.last(1), "\r\n1019 ERROR \"next\"\r\n"});
    QCOMPARE(m_errors.size(), 2);
    QCOMPARE(m_errors[0], QByteArray(run.size() - prefix.size() - 1, 'x'));
    QCOMPARE(m_errors[1], QByteArray("next"));
}

void TestServerTextHandler::resetDropsUnfinishedLine()
{
    feed({"1019 ERROR \"from the old connection"});
    m_handler.reset();
    feed({"1019 ERROR \"new\"\r\n"});
    QCOMPARE(m_errors, QByteArrayList{"new"});
}

void TestServerTextHandler::manyLinesInOneArrival()
{
    // Far more lines than a 16-bit index counts; every one is handled, in order.
    const int lineCount = 100000;
    QByteArray arrival;
    for (int i = 0; i < lineCount; ++i) {
        arrival += "1019 ERROR \"" + QByteArray::number(i) + "\"\r\n";
        if (i % 10 == 0)
            arrival += "1005 TALK IdlerTwo 0002 \"hello\"\r\n";
    }
    feed({arrival});
    QCOMPARE(m_errors.size(), lineCount);
    for (int i : {0, 32766, 32767, 32768, 65535, 65536, lineCount - 1})
        QCOMPARE(m_errors[i], QByteArray::number(i));
}

void TestServerTextHandler::noCallbacksSet()
{
    // With no one to tell, the handler still reads every line: a confirmation, a
    // refusal and errors pass, and its own state moves on exactly as that of a
    // handler that reports them.
    struct Stream {
        QByteArrayList arrivals;
        QByteArrayList lastLines; // after each arrival
        int confirmed;
        int refused;
        QByteArrayList errors;
        QByteArray held; // the unfinished line, once its end arrives
    };
    const Stream streams[] = {
        {{"Connected.\r\nUsername: ", "IdlerOne\r\nPassword: ", "\r\n2010 NAME IdlerOne\r\n1019 ERROR \"x\"\r\n",
          "1019 ERROR \"", "y\"\r\n1019 ERROR \"unfinished"},
         {"Connected.", "Username: IdlerOne", "1019 ERROR \"x\"", "1019 ERROR \"x\"", "1019 ERROR \"y\""},
         1,
         0,
         {"x", "y"},
         "1019 ERROR \"unfinished\""},
        {{"Connected.\r\nUsername: ", "IdlerOne\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: ",
          "1019 ERROR \"unfinished"},
         {"Connected.", "Username: IdlerOne", "Login failed.", "Login failed."},
         0,
         1,
         {},
         // The last name prompt is still open: the line goes on from it.
         "Username: 1019 ERROR \"unfinished\""},
    };
    for (const Stream& stream : streams) {
        init();
        ServerTextHandler bare;
        for (qsizetype i = 0; i < stream.arrivals.size(); ++i) {
            bare.HandleServerText(stream.arrivals[i]);
            m_handler.HandleServerText(stream.arrivals[i]);
            QCOMPARE(bare.lastLine().toByteArray(), stream.lastLines[i]);
            QCOMPARE(m_handler.lastLine().toByteArray(), stream.lastLines[i]);
        }
        QCOMPARE(m_loginsConfirmed, stream.confirmed);
        QCOMPARE(m_loginsRefused, stream.refused);
        QCOMPARE(m_errors, stream.errors);
        // The unfinished line is still held: its end completes it.
        bare.HandleServerText("\"\r\n");
        QCOMPARE(bare.lastLine().toByteArray(), stream.held);
        bare.reset();
        QVERIFY(bare.lastLine().isEmpty());
    }
}

void TestServerTextHandler::lastLine_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArray>("lastLine");

    QTest::newRow("nothing yet") << QByteArrayList{} << QByteArray();
    QTest::newRow("prompt without line end") << QByteArrayList{"Connected.\r\nUsername: "} << QByteArray("Connected.");
    QTest::newRow("login failed") << QByteArrayList{"Connected.\r\nUsername: ", "IdlerOne\r\nPassword: ",
                                                    "\r\nLogin failed.\r\n\r\nUsername: "}
                                  << QByteArray("Login failed.");
    // The server's echo of the name is the last line until the login is judged.
    QTest::newRow("password not yet judged")
        << QByteArrayList{"Username: IdlerOne\r\nPassword: "} << QByteArray("Username: IdlerOne");
    QTest::newRow("empty lines skipped") << QByteArrayList{"a\r\n\r\n\r\n"} << QByteArray("a");
    QTest::newRow("line split across arrivals")
        << QByteArrayList{"a\r\nLogin fa", "iled.\r", "\n"} << QByteArray("Login failed.");
    QTest::newRow("unfinished line not counted") << QByteArrayList{"a\r\nb"} << QByteArray("a");
    QTest::newRow("controls kept as sent") << QByteArrayList{"a\tb\x01\r\n"} << QByteArray("a\tb\x01");
    QTest::newRow("error line") << QByteArrayList{"1019 ERROR \"x\"\r\n"} << QByteArray("1019 ERROR \"x\"");
    QTest::newRow("login confirmed") << QByteArrayList{"\r\n2010 NAME IdlerOne\r\n"}
                                     << QByteArray("2010 NAME IdlerOne");
}

void TestServerTextHandler::lastLine()
{
    QFETCH(QByteArrayList, arrivals);
    feed(arrivals);
    QTEST(m_handler.lastLine().toByteArray(), "lastLine");
    m_handler.reset();
    QVERIFY(m_handler.lastLine().isEmpty());
}

void TestServerTextHandler::lastLineOfAFloodIsBounded()
{
    // A line of the pending bound's size: only its start is kept, enough for a quote to
    // show that it runs on; a shorter line after it is kept whole.
    const QByteArray flood = "1019 ERROR \"" + QByteArray(LineBuffer::kMaxPendingLineBytes, 'x') + "\"\r\n";
    feed({flood});
    QCOMPARE(m_handler.lastLine().toByteArray(), flood.first(ServerTextHandler::kMaxLastLineBytes));
    QCOMPARE(quoteServerLine(m_handler.lastLine()), flood.first(kMaxQuotedBytes) + "...");
    feed({"Login failed.\r\n"});
    QCOMPARE(m_handler.lastLine().toByteArray(), QByteArray("Login failed."));
}

// The mask is applied to the whole line before the message is taken from it: the message
// leaves out the line's last byte and all before the first quote, which could cut a
// password short of the mask and show the rest.
void TestServerTextHandler::serverErrorsAreMasked_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("a name read from the password line")
        << QByteArray("1019 ERROR \"pw\"secret is not a valid account\"") << QByteArray("**** is not a valid account");
    QTest::newRow("the password ends the line, no closing quote")
        << QByteArray("1019 ERROR \"You said: pw\"secret") << QByteArray("You said: ***");
    QTest::newRow("the password holds the line's first quote")
        << QByteArray("1019 ERROR pw\"secret is no name\"") << QByteArray();
    QTest::newRow("the other account's password")
        << QByteArray("1019 ERROR \"hello other-pw!\"") << QByteArray("hello ****!");
    QTest::newRow("no password") << QByteArray("1019 ERROR \"No such user.\"") << QByteArray("No such user.");
}

void TestServerTextHandler::serverErrorsAreMasked()
{
    QFETCH(QByteArray, line);
    m_handler.passwordMask = PasswordMask({"pw\"secret", "other-pw"});
    feed({line + "\r\n"});
    QCOMPARE(m_errors.size(), 1);
    QTEST(m_errors[0], "message");
}

// The server's prompts end no line. The name and the password go out together, so the first
// name prompt may come after both; only one after the password prompt, or a second one, says
// the login was refused. Once a login is confirmed, prompts mean nothing.
void TestServerTextHandler::refusal_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("confirmed");

    QTest::newRow("refused, as the server sends it")
        << QByteArrayList{"Connected.\r\nUsername: ", "IdlerOne\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: "}
        << 1 << 0;
    QTest::newRow("refused, in one arrival")
        << QByteArrayList{"Username: IdlerOne\r\nPassword: \r\nLogin failed.\r\n\r\nUsername: "} << 1 << 0;
    QTest::newRow("name prompt held back, then ended by the echo")
        << QByteArrayList{"Username: ", "IdlerOne", "\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: "} << 1 << 0;
    QTest::newRow("a second name prompt") << QByteArrayList{"Username: ", "\r\nUsername: "} << 1 << 0;
    QTest::newRow("a second name prompt, ended") << QByteArrayList{"Username: \r\nUsername: x\r\n"} << 1 << 0;
    QTest::newRow("refused twice is reported once")
        << QByteArrayList{"Password: \r\nUsername: ", "\r\nUsername: "} << 1 << 0;

    QTest::newRow("the first name prompt") << QByteArrayList{"Connected.\r\nUsername: "} << 0 << 0;
    QTest::newRow("a refusal without the dialogue before it")
        << QByteArrayList{"\r\nLogin failed.\r\n\r\nUsername: "} << 0 << 0;
    QTest::newRow("name prompt held back, then confirmed")
        << QByteArrayList{"Username: ", "IdlerOne\r\n", "Password: ", "\r\n2010 NAME IdlerOne\r\n"} << 0 << 1;
    QTest::newRow("prompt not whole yet") << QByteArrayList{"Password: \r\nUsername:"} << 0 << 0;
    QTest::newRow("prompt words inside a line")
        << QByteArrayList{"Password: \r\nSay Username: x\r\nusername: \r\n"} << 0 << 0;
    QTest::newRow("name prompt after a confirmation")
        << QByteArrayList{"Password: \r\n2010 NAME IdlerOne\r\nUsername: "} << 0 << 1;
}

void TestServerTextHandler::refusal()
{
    QFETCH(QByteArrayList, arrivals);
    feed(arrivals);
    QTEST(m_loginsRefused, "refused");
    QTEST(m_loginsConfirmed, "confirmed");
}

void TestServerTextHandler::refusalSplitAnywhere()
{
    // Reported as the last arrival comes in, wherever the stream is cut, with the server's
    // reason as the last line; and not before the name prompt is whole.
    const QByteArray stream = "Connected.\r\n\r\nUsername: IdlerOne\r\nPassword: \r\nLogin failed.\r\n\r\nUsername: ";
    for (qsizetype at = 0; at < stream.size(); ++at) {
        init();
        feed({stream.first(at), stream.sliced(at)});
        QVERIFY2(m_loginsRefused == 1, qPrintable(QString("split at byte %1").arg(at)));
        QVERIFY2(m_lastLineAtRefusal == "Login failed.", qPrintable(QString("split at byte %1").arg(at)));
    }
    init();
    for (qsizetype at = 0; at < stream.size(); ++at) {
        QCOMPARE(m_loginsRefused, 0);
        feed({stream.sliced(at, 1)});
    }
    QCOMPARE(m_loginsRefused, 1);

    // A new connection starts the dialogue again.
    m_handler.reset();
    feed({"Username: "});
    QCOMPARE(m_loginsRefused, 1);
}

void TestServerTextHandler::refusalHandlerMayReset()
{
    // The session closes the connection on a refusal: what follows in the arrival is the
    // old connection's and is not handled.
    m_handler.onLoginRefused = [this] {
        ++m_loginsRefused;
        m_handler.reset();
    };
    feed({"Password: \r\nUsername: x\r\n1019 ERROR \"after\"\r\n2010 NAME x\r\n"});
    QCOMPARE(m_loginsRefused, 1);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_loginsConfirmed, 0);
    QVERIFY(m_handler.lastLine().isEmpty());
    feed({"1019 ERROR \"new\"\r\n"});
    QCOMPARE(m_errors, QByteArrayList{"new"});
}

QTEST_APPLESS_MAIN(TestServerTextHandler)
#include "tst_servertexthandler.moc"
