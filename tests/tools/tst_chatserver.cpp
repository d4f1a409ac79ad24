// The local chat server, driven over real loopback sockets: what it says and does
// as a real server of the protocol would (login, channels, talk, the flood quota).
#include "ChatServerTestBase.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Passed to startServer and privateLoopbackAddress, so this program's servers sit in their own
// loopback range and never meet those of tst_chatserver_exe (67) or tst_chatservercontrols (68).
constexpr int kTestProgramOctet = 66; // 127.66.x.y: this program's own addresses

} // namespace

// Drives ChatServer from outside, as a client would. It uses m_server, m_address, connectClient,
// logIn and login from ChatServerTestBase, and reads the client's replies and the server's signals
// and accessors.
class tst_ChatServer : public ChatServerTestBase {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row, so every case gets a fresh
    // server with no logins, channels, flood counters or limits left over from the case before.
    void init() { startServer(kTestProgramOctet); }
    // Destroying the server here means that settings changed by a case, such as setFloodLimits,
    // never reach the next case.
    void cleanup() { m_server.reset(); }

    void listensOnlyOnItsAddressAndDefaultPort();
    void greetsAndPromptsBeforeLogin();
    void loginSucceeds();
    void joinListsMembersAndTellsOthers();
    void channelNamesIgnoreCase();
    void talkReachesOthersOnly();
    void talkAloneIsHeardByNoOne();
    void emoteIsEchoed();
    void whispersAndCommandErrors();
    void emptyLinesAreIgnored();
    void bytesPassThroughUnchanged();
    void failedLoginKeepsConnection_data();
    void failedLoginKeepsConnection();
    void secondLoginOfAccountRefused();
    void floodQuotaDropsThenCloses();
    void floodQuotaCountsLongLines();
    void floodQuotaWindowExpires();
    void floodQuotaCanBeDisabled();
    void otherProtocolsClosed_data();
    void otherProtocolsClosed();
    void overlongLineDropped();
};

void tst_ChatServer::listensOnlyOnItsAddressAndDefaultPort()
{
    // With no port given, startServer leaves the server on the default port 6112.
    QCOMPARE(m_server->port(), quint16(6112));
    QCOMPARE(m_server->address(), m_address);

    // Port 0 lets the system choose a free port, so a nonzero port() afterwards shows that the
    // listen succeeded.
    ChatServer other;
    QVERIFY2(other.listen(privateLoopbackAddress(kTestProgramOctet), 0), qPrintable(other.errorString()));
    QVERIFY(other.port() != 0);
    ChatTestClient elsewhere;
    QVERIFY(!elsewhere.connectTo(QHostAddress(QStringLiteral("127.0.0.1")), other.port()));
    QCOMPARE(elsewhere.errors.value(0), QAbstractSocket::ConnectionRefusedError);
}

void tst_ChatServer::greetsAndPromptsBeforeLogin()
{
    ChatTestClient client;
    QVERIFY(connectClient(client));
    // The 50 ms wait gives the server time to speak unprompted; an empty buffer afterwards shows
    // it waits for the client's first byte.
    QTest::qWait(50);
    QVERIFY(client.received.isEmpty()); // nothing before the protocol byte

    client.send("\x03");
    // The prompt ends without a line end, so waitFor matches raw bytes rather than a whole line.
    QVERIFY(client.waitFor("Username: "));
    QVERIFY(client.received.endsWith("\r\nUsername: "));
    // Plain text lines come before the prompt, but none of them is a numbered event line.
    QVERIFY(client.codeLines().isEmpty());
    QVERIFY(!client.lines().isEmpty());

    client.send("\x04"); // the no-echo byte right behind the protocol byte is ignored
    client.send("IdlerOne\r\n");
    // The server echoes the typed name after the prompt, then asks for the password.
    QVERIFY(client.waitFor("Username: IdlerOne\r\nPassword: "));
    QVERIFY(client.received.endsWith("Password: "));
}

void tst_ChatServer::loginSucceeds()
{
    QSignalSpy loggedIn(m_server.get(), &ChatServer::clientLoggedIn);
    QSignalSpy joined(m_server.get(), &ChatServer::channelJoined);
    QSignalSpy tapped(m_server.get(), &ChatServer::bytesReceived);
    QSignalSpy names(m_server.get(), &ChatServer::nameReceived);
    ChatTestClient client;
    QVERIFY(connectClient(client));
    // Everything goes out in one write: the protocol bytes, the name, the password and a join. The
    // server must cut this one buffer into the right steps, in order.
    const QByteArray sent = "\x03\x04IdlerOne\r\nsecret\r\n/join Idle Lounge\r\n";
    client.send(sent);
    QVERIFY(client.waitForLine("1007 CHANNEL \"Idle Lounge\""));
    // The search starts where "Idle Lounge" first appears, so the USER line listed under Chat does
    // not satisfy it.
    QVERIFY(client.waitForLine("1001 USER IdlerOne 0010 [CHAT]", client.received.indexOf("Idle Lounge")));

    // Nothing appears between "Password: " and the line end, so the password itself is never
    // echoed.
    QVERIFY(client.received.contains("Username: IdlerOne\r\nPassword: \r\n2010 NAME IdlerOne\r\n"));
    const QByteArrayList codes = client.codeLines();
    // After a login the server sends NAME, then puts the user into "Chat" with a member list, then
    // sends an INFO line. The requested channel comes only after that.
    QCOMPARE(codes.value(0), QByteArray("2010 NAME IdlerOne"));
    QCOMPARE(codes.value(1), QByteArray("1007 CHANNEL \"Chat\""));
    QCOMPARE(codes.value(2), QByteArray("1001 USER IdlerOne 0010 [CHAT]"));
    QVERIFY(codes.value(3).startsWith("1018 INFO \""));
    // The welcome arrives under the 1019 ERROR code. The lines of the requested join follow it
    // directly.
    const qsizetype hello = codes.indexOf("1019 ERROR \"Hello IdlerOne, welcome to Test Server!\"");
    QVERIFY(hello > 3);
    QCOMPARE(codes.value(hello + 1), QByteArray("1007 CHANNEL \"Idle Lounge\""));
    QCOMPARE(codes.value(hello + 2), QByteArray("1001 USER IdlerOne 0010 [CHAT]"));

    QCOMPARE(loggedIn.size(), 1);
    QCOMPARE(loggedIn.at(0).at(0).toByteArray(), QByteArray("IdlerOne"));
    // The join behind an accepted login is a command, not a name.
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.at(0).at(1).toByteArray(), QByteArray("IdlerOne"));
    // Two joins: the automatic one into Chat, then the one that was asked for.
    QCOMPARE(joined.size(), 2);
    QCOMPARE(joined.at(0).at(1).toByteArray(), QByteArray("Chat"));
    QCOMPARE(joined.at(1).at(1).toByteArray(), QByteArray("Idle Lounge"));
    // Looked up in lower case but returned as spelled, so account lookup ignores case while the
    // channel keeps its own spelling.
    QCOMPARE(m_server->channelOf("idlerone"), QByteArray("Idle Lounge"));
    QCOMPARE(m_server->loggedInNames(), QByteArrayList{"IdlerOne"});

    // Only one connection exists, so its id is also the latest one.
    const int id = m_server->connectionIdOf("IdlerOne");
    QCOMPARE(id, m_server->latestConnectionId());
    // receivedBytes holds the raw input as sent, protocol bytes and password included.
    QCOMPARE(m_server->receivedBytes(id), sent);
    QByteArray tappedBytes;
    // Every bytesReceived chunk carries this connection's id. Joined in order, the chunks equal
    // the single write, however TCP split it.
    for (const QList<QVariant>& signal : std::as_const(tapped)) {
        QCOMPARE(signal.at(0).toInt(), id);
        tappedBytes += signal.at(1).toByteArray();
    }
    QCOMPARE(tappedBytes, sent);
    QCOMPARE(m_server->connectionCount(), 1);
}

void tst_ChatServer::joinListsMembersAndTellsOthers()
{
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Chat"));
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    // One sat in Chat when Two arrived there and left it again.
    QVERIFY(one.waitForLine("1002 JOIN IdlerTwo 0010 [CHAT]"));
    // A LEAVE line carries the name and number but no [CHAT] tag.
    QVERIFY(one.waitForLine("1003 LEAVE IdlerTwo 0010"));
    QVERIFY(one.received.indexOf("1002 JOIN IdlerTwo") < one.received.indexOf("1003 LEAVE IdlerTwo"));
    // Two's list in Chat named both.
    const qsizetype twoInChat = two.received.indexOf("1007 CHANNEL \"Chat\"");
    // Both searches start at Two's Chat channel line, so they only match members listed for that
    // stay.
    QVERIFY(two.received.indexOf("1001 USER IdlerTwo 0010 [CHAT]", twoInChat) > twoInChat);
    QVERIFY(two.received.indexOf("1001 USER IdlerOne 0010 [CHAT]", twoInChat) > twoInChat);

    // Remember how much each client has already received, so that later waits only look at new
    // output.
    const qsizetype oneFrom = one.received.size();
    const qsizetype twoFrom = two.received.size();
    one.send("/join Idle Lounge\r\n");
    QVERIFY(one.waitForLine("1007 CHANNEL \"Idle Lounge\"", oneFrom));
    QVERIFY(one.waitForLine("1001 USER IdlerTwo 0010 [CHAT]", oneFrom));
    QVERIFY(two.waitForLine("1002 JOIN IdlerOne 0010 [CHAT]", twoFrom));
    // Splitting on '\n' leaves the '\r' at the end of each piece, which is why the expected values
    // end in "\r".
    const QByteArrayList listed = QByteArray(one.received.mid(oneFrom)).split('\n');
    QCOMPARE(listed.value(0), QByteArray("1007 CHANNEL \"Idle Lounge\"\r"));
    // The joiner is listed first, then the member who was already there.
    QCOMPARE(listed.value(1), QByteArray("1001 USER IdlerOne 0010 [CHAT]\r"));
    QCOMPARE(listed.value(2), QByteArray("1001 USER IdlerTwo 0010 [CHAT]\r"));
}

void tst_ChatServer::channelNamesIgnoreCase()
{
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(connectClient(two));
    // The name is all lower case and the channel is spelled in other cases. The password contains
    // a space, so it only works if the whole line is read as the password.
    two.send(login("idlertwo", "hunter 2", "IDLE lounge"));
    // The channel keeps its maker's spelling, the account its own.
    QVERIFY(two.waitForLine("1007 CHANNEL \"Idle Lounge\""));
    // NAME reports the account's stored spelling, not the one typed.
    QVERIFY(two.received.contains("2010 NAME IdlerTwo\r\n"));
    QVERIFY(one.waitForLine("1002 JOIN IdlerTwo 0010 [CHAT]"));
}

void tst_ChatServer::talkReachesOthersOnly()
{
    QSignalSpy talked(m_server.get(), &ChatServer::talkSent);
    QSignalSpy lines(m_server.get(), &ChatServer::lineReceived);
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    const qsizetype oneFrom = one.received.size();
    // A talk and an emote in one write; they are handled in the order sent.
    one.send("hello there\r\n/me checks\r\n");
    QVERIFY(two.waitForLine("1005 TALK IdlerOne 0010 \"hello there\""));
    // The emote behind the talk comes back to One; the talk did not.
    QVERIFY(one.waitForLine("1023 EMOTE IdlerOne 0010 \"checks\"", oneFrom));
    // The sender never gets its own talk back, unlike the emote.
    QVERIFY(!one.received.contains("1005 TALK"));
    // Two is in the channel, so the talk has a listener and no "No one hears you." notice is sent.
    QVERIFY(!one.received.contains("No one hears you."));
    QCOMPARE(talked.size(), 1);
    QCOMPARE(talked.at(0).at(0).toByteArray(), QByteArray("IdlerOne"));
    QCOMPARE(talked.at(0).at(1).toByteArray(), QByteArray("hello there"));
    // The join sent by logIn can also produce lineReceived signals, so only the last two are
    // checked: the talk, then the emote as typed.
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(lines.size() - 2).at(1).toByteArray(), QByteArray("hello there"));
    QCOMPARE(lines.last().at(1).toByteArray(), QByteArray("/me checks"));
}

void tst_ChatServer::talkAloneIsHeardByNoOne()
{
    ChatTestClient one;
    // "Empty Room" has no other member, so any talk there has no listener.
    QVERIFY(logIn(one, "IdlerOne", "Empty Room"));
    const qsizetype from = one.received.size();
    one.send("anyone?\r\n");
    QVERIFY(one.waitForLine("1018 INFO \"No one hears you.\"", from));
}

void tst_ChatServer::emoteIsEchoed()
{
    QSignalSpy emoted(m_server.get(), &ChatServer::emoteSent);
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    // Dots and parentheses go through untouched; the sender and the other member get the identical
    // EMOTE line.
    one.send("/me VeXaLoNe v1.4 (Beta)\r\n");
    const QByteArray line = "1023 EMOTE IdlerOne 0010 \"VeXaLoNe v1.4 (Beta)\"";
    QVERIFY(one.waitForLine(line));
    QVERIFY(two.waitForLine(line));
    QCOMPARE(emoted.size(), 1);
    QCOMPARE(emoted.at(0).at(1).toByteArray(), QByteArray("VeXaLoNe v1.4 (Beta)"));
}

void tst_ChatServer::whispersAndCommandErrors()
{
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Elsewhere"));
    // Three commands in one write, answered in order. An unknown command gets an error. A whisper
    // to a missing user gets an error. A whisper to a user in another channel, with the name in
    // lower case, is delivered.
    one.send("/foo\r\n/msg nosuch hi\r\n/w idlertwo psst, over here\r\n");
    QVERIFY(one.waitForLine("1019 ERROR \"That is not a valid command. Type /help or /? for more info.\""));
    QVERIFY(one.waitForLine("1019 ERROR \"That user is not logged on.\""));
    // The sender's copy (1010) names the receiver in the account's spelling. The receiver's copy
    // (1004) names the sender. The text after the name keeps its comma and spaces.
    QVERIFY(one.waitForLine("1010 WHISPER IdlerTwo 0010 \"psst, over here\""));
    QVERIFY(two.waitForLine("1004 WHISPER IdlerOne 0010 \"psst, over here\""));
}

void tst_ChatServer::emptyLinesAreIgnored()
{
    QSignalSpy lines(m_server.get(), &ChatServer::lineReceived);
    ChatTestClient client;
    QVERIFY(connectClient(client));
    // Empty lines before the name, between name and password, and after login.
    client.send("\x03\x04\r\n\r\nIdlerOne\r\n\r\nsecret\r\n\r\n\r\n/join Idle Lounge\r\n");
    QVERIFY(client.waitForLine("1007 CHANNEL \"Idle Lounge\""));
    // Only the join raises lineReceived. The name and password lines do not, and empty lines are
    // skipped without costing a login attempt.
    QCOMPARE(lines.size(), 1);
}

void tst_ChatServer::bytesPassThroughUnchanged()
{
    ChatTestClient one, two;
    const QByteArray latin1Channel = "Caf\xe9 Cr\xe8me";
    QVERIFY(logIn(one, "IdlerOne", latin1Channel));
    QVERIFY(logIn(two, "IdlerTwo", latin1Channel));
    // The quotes and the \x01 byte inside the talk are not escaped, and the non-ASCII bytes are
    // not re-encoded.
    const QByteArray utf8Talk = "gr\xc3\xbc\xc3\x9f dich \"quoted\" \x01";
    one.send(utf8Talk + "\r\n");
    QVERIFY(two.waitForLine("1005 TALK IdlerOne 0010 \"" + utf8Talk + '"'));
    // channelOf returns the channel name byte for byte.
    QCOMPARE(m_server->channelOf("IdlerOne"), latin1Channel);
}

void tst_ChatServer::failedLoginKeepsConnection_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("reportedName");
    QTest::addColumn<ChatServer::LoginFailure>("reason");
    QTest::newRow("wrong password") << QByteArray("IdlerOne") << QByteArray("wrong") << QByteArray("IdlerOne")
                                    << ChatServer::LoginFailure::WrongPassword;
    QTest::newRow("password case") << QByteArray("IdlerOne") << QByteArray("SECRET") << QByteArray("IdlerOne")
                                   << ChatServer::LoginFailure::WrongPassword;
    // An unknown account is reported with an empty name.
    QTest::newRow("unknown account") << QByteArray("Nobody") << QByteArray("secret") << QByteArray()
                                     << ChatServer::LoginFailure::UnknownAccount;
    // A name that is really a password fails as an unknown account. The line after it is then
    // taken as the password.
    QTest::newRow("password as name") << QByteArray("secret") << QByteArray("/join Idle Lounge") << QByteArray()
                                      << ChatServer::LoginFailure::UnknownAccount;
}

void tst_ChatServer::failedLoginKeepsConnection()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, reportedName);
    QFETCH(ChatServer::LoginFailure, reason);
    QSignalSpy failed(m_server.get(), &ChatServer::clientLoginFailed);
    QSignalSpy names(m_server.get(), &ChatServer::nameReceived);
    ChatTestClient client;
    QVERIFY(connectClient(client));
    client.send(login(name, password, "Idle Lounge"));
    // The join line behind the password is read as the next name.
    QVERIFY(client.waitFor(name + "\r\nPassword: \r\nLogin failed.\r\n\r\nUsername: /join Idle Lounge\r\nPassword: "));
    // Failed logins produce no numbered event lines at all.
    QVERIFY(client.codeLines().isEmpty());
    QVERIFY(client.isConnected());
    QCOMPARE(failed.size(), 1);
    // For a known account the failure names the account; for an unknown one the name is empty.
    QCOMPARE(failed.at(0).at(0).toByteArray(), reportedName);
    QCOMPARE(failed.at(0).at(1).value<ChatServer::LoginFailure>(), reason);

    // That name fails with whatever comes next; then a whole login works.
    client.send("anything\r\n");
    // The search starts at "/join", so the earlier "Login failed." cannot satisfy it. This later
    // failure is the one caused by the join line taken as a name.
    QVERIFY(client.waitFor("Login failed.\r\n\r\nUsername: ", client.received.indexOf("/join")));
    client.send("IdlerOne\r\nsecret\r\n/join Idle Lounge\r\n"); // no protocol bytes again
    QVERIFY(client.waitForLine("2010 NAME IdlerOne"));
    QVERIFY(client.waitForLine("1007 CHANNEL \"Idle Lounge\""));

    // What the server took for names, as typed: a test can see a join line read as one.
    QCOMPARE(names.size(), 3);
    // All names came in on the one connection the test opened.
    for (const QList<QVariant>& signal : std::as_const(names))
        QCOMPARE(signal.at(0).toInt(), m_server->latestConnectionId());
    QCOMPARE(names.at(0).at(1).toByteArray(), name);
    QCOMPARE(names.at(1).at(1).toByteArray(), QByteArray("/join Idle Lounge"));
    QCOMPARE(names.at(2).at(1).toByteArray(), QByteArray("IdlerOne"));
}

void tst_ChatServer::secondLoginOfAccountRefused()
{
    QSignalSpy failed(m_server.get(), &ChatServer::clientLoginFailed);
    ChatTestClient first, second, third;
    QVERIFY(logIn(first, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(third, "IdlerThree", "Idle Lounge"));
    QVERIFY(connectClient(second));
    // The name differs only in case and the password is right, but the account is already logged
    // in, so the login is refused. The connection stays open for another try.
    second.send(login("idlerONE", "secret", "Idle Lounge"));
    QVERIFY(second.waitFor("Login failed.\r\n\r\nUsername: "));
    QVERIFY(second.isConnected());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(1).value<ChatServer::LoginFailure>(), ChatServer::LoginFailure::AlreadyLoggedIn);

    // The first connection is left alone and still works.
    QVERIFY(first.isConnected());
    first.send("still here\r\n");
    QVERIFY(third.waitForLine("1005 TALK IdlerOne 0010 \"still here\""));
    // No LEAVE was sent for One, so the refused login did not disturb the first session.
    QVERIFY(!third.received.contains("1003 LEAVE IdlerOne"));
    QCOMPARE(m_server->loggedInNames().count("IdlerOne"), 1);
    // All three connections are still open, the refused one included.
    QCOMPARE(m_server->connectionCount(), 3);
}

void tst_ChatServer::floodQuotaDropsThenCloses()
{
    QSignalSpy disconnected(m_server.get(), &ChatServer::clientDisconnected);
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge")); // the /join counts as line 1
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    const qsizetype from = one.received.size();
    for (int i = 2; i <= 10; ++i)
        one.send("line " + QByteArray::number(i) + "\r\n");
    QVERIFY(one.waitForDisconnected());
    QVERIFY(two.waitForLine("1003 LEAVE IdlerOne 0010"));
    // Lines 2-4 pass, 5-9 are dropped with the error, the 10th closes with it.
    QCOMPARE(two.count("1005 TALK IdlerOne"), 3);
    QVERIFY(two.received.contains("\"line 4\""));
    QVERIFY(!two.received.contains("\"line 5\""));
    QCOMPARE(QByteArray(one.received.mid(from)).count("1019 ERROR \"Your message quota has been exceeded!\"\r\n"), 6);
    // The server's signal can come after the client has already seen the close, so it is polled.
    // It carries the account name.
    QTRY_COMPARE(disconnected.size(), 1);
    QCOMPARE(disconnected.at(0).at(1).toByteArray(), QByteArray("IdlerOne"));
}

void tst_ChatServer::floodQuotaCountsLongLines()
{
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge")); // 1
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    const qsizetype from = one.received.size();
    one.send(QByteArray(201, 'a') + "\r\n"); // refused, not counted
    one.send(QByteArray(200, 'b') + "\r\n"); // fine but counts 5: dropped
    // The 201-byte line gets the length error and is not passed on.
    QVERIFY(one.waitForLine("1019 ERROR \"Your line length quota has been exceeded!\"", from));
    QVERIFY(one.waitForLine("1019 ERROR \"Your message quota has been exceeded!\"", from));
    // Dropping alone does not close the connection.
    QVERIFY(one.isConnected());
    QVERIFY(!two.received.contains("1005 TALK"));
}

void tst_ChatServer::floodQuotaWindowExpires()
{
    FloodLimits limits;
    limits.windowMs = 400;
    // Limits set before anyone logs in apply to both clients. Only the window is shortened; every
    // other limit keeps FloodLimits' default.
    m_server->setFloodLimits(limits);
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    // The join plus a, b and c make 4 lines, all of which pass.
    for (const char* text : {"a", "b", "c"})
        one.send(QByteArray(text) + "\r\n");
    QVERIFY(two.waitForLine("1005 TALK IdlerOne 0010 \"c\""));
    QTest::qWait(limits.windowMs + 100);
    for (const char* text : {"d", "e", "f", "g"})
        one.send(QByteArray(text) + "\r\n");
    QVERIFY(two.waitForLine("1005 TALK IdlerOne 0010 \"g\""));
    QVERIFY(!one.received.contains("quota"));
}

void tst_ChatServer::floodQuotaCanBeDisabled()
{
    m_server->setFloodLimits(FloodLimits::disabled());
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    for (int i = 1; i <= 30; ++i)
        one.send("line " + QByteArray::number(i) + ' ' + QByteArray(250, 'x') + "\r\n");
    QVERIFY(two.waitFor("\"line 30 "));
    // All 30 lines arrive, none of them dropped or cut.
    QCOMPARE(two.count("1005 TALK IdlerOne"), 30);
    QVERIFY(!one.received.contains("quota"));
}

void tst_ChatServer::otherProtocolsClosed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 0x04 without the protocol byte in front of it counts as another protocol, with or without a
    // login behind it.
    QTest::newRow("0x04 alone") << QByteArray("\x04");
    QTest::newRow("0x04 then login") << QByteArray("\x04IdlerOne\r\nsecret\r\n");
    QTest::newRow("game protocol") << QByteArray("\x01\xff\x50");
    QTest::newRow("http") << QByteArray("GET / HTTP/1.0\r\n\r\n");
}

void tst_ChatServer::otherProtocolsClosed()
{
    QFETCH(QByteArray, bytes);
    QSignalSpy disconnected(m_server.get(), &ChatServer::clientDisconnected);
    ChatTestClient client;
    QVERIFY(connectClient(client));
    client.send(bytes);
    // The server closes without sending a single byte.
    QVERIFY(client.waitForDisconnected());
    QVERIFY(client.received.isEmpty());
    QTRY_COMPARE(disconnected.size(), 1);
    // No login took place, so the disconnect signal carries an empty name.
    QCOMPARE(disconnected.at(0).at(1).toByteArray(), QByteArray());
    QCOMPARE(m_server->connectionCount(), 0);
}

void tst_ChatServer::overlongLineDropped()
{
    // The flood limits are off, so only the handling of one very long line without a line end is
    // tested.
    m_server->setFloodLimits(FloodLimits::disabled());
    QSignalSpy lines(m_server.get(), &ChatServer::lineReceived);
    ChatTestClient one;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    const qsizetype from = one.received.size();
    // 256 KiB with no line end; the line end comes only in the next write.
    const QByteArray huge(256 * 1024, 'x');
    one.send(huge);
    one.send("\r\n/me still here\r\n");
    // After the oversized line, the next line is read normally and the connection stays open.
    QVERIFY(one.waitForLine("1023 EMOTE IdlerOne 0010 \"still here\"", from));
    QVERIFY(one.isConnected());
    QCOMPARE(lines.last().at(1).toByteArray(), QByteArray("/me still here"));
    // One is alone in the channel. Had the long line been taken as talk, it would have drawn "No
    // one hears you.", so the missing notice shows it was discarded.
    QVERIFY(!QByteArray(one.received.mid(from)).contains("No one hears you."));
    // The server keeps only the first bytes of a connection for the accessor.
    QCOMPARE(m_server->receivedBytes(m_server->connectionIdOf("IdlerOne")).size(), ChatServer::kKeptReceivedBytes);
}

// QTEST_GUILESS_MAIN runs under QCoreApplication. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_ChatServer)
#include "tst_chatserver.moc"
