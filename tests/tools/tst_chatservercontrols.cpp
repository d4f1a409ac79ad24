// The local chat server's observation and fault controls, driven over real loopback
// sockets: split writes, silent mode, login timeout, close, reset, admin close,
// shutdown, refusing connections, raw bytes.
#include "ChatServerTestBase.h"

#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

// This program's loopback range, separate from the 66 and 67 of the other chat server tests.
constexpr int kTestProgramOctet = 68; // 127.68.x.y: this program's own addresses

} // namespace

// Drives the server's fault and control settings from inside the process and checks what real
// client sockets see.
class tst_ChatServerControls : public ChatServerTestBase {
    Q_OBJECT

private slots:
    void init() { startServer(kTestProgramOctet); }
    void cleanup() { m_server.reset(); }

    void splitWritesDeliverWholeLines_data();
    void splitWritesDeliverWholeLines();
    void silentModeNeverAnswers();
    void loginTimeoutClosesIdleConnection();
    void closeAndResetAsSeenByPeer_data();
    void closeAndResetAsSeenByPeer();
    void adminClose();
    void shutDown();
    void stopAndResumeAccepting();
    void sendRaw();
    void disconnectSignalNamesClient();
};

void tst_ChatServerControls::splitWritesDeliverWholeLines_data()
{
    // The split mode goes into the data table as an int and is cast back to WriteSplit::Mode when
    // used.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("offset");
    QTest::newRow("at offset 3") << int(WriteSplit::Mode::AtOffset) << 3;
    QTest::newRow("byte by byte") << int(WriteSplit::Mode::EveryByte) << 0;
}

void tst_ChatServerControls::splitWritesDeliverWholeLines()
{
    QFETCH(int, mode);
    QFETCH(int, offset);
    ChatTestClient plain;
    // Plain logs in before the split is set, so it can talk to the split client afterwards.
    QVERIFY(logIn(plain, "IdlerTwo", "Idle Lounge"));

    WriteSplit split;
    split.mode = WriteSplit::Mode(mode);
    split.offset = offset;
    // The 1 ms pause between pieces makes them likely to arrive as separate reads.
    split.pauseMs = 1;
    m_server->setWriteSplit(split);
    ChatTestClient client;
    QVERIFY(logIn(client, "IdlerOne", "Idle Lounge"));
    // The search starts at the last CHANNEL line, so the wait covers the full member list of Idle
    // Lounge.
    QVERIFY(client.waitForLine("1001 USER IdlerTwo 0010 [CHAT]", client.received.lastIndexOf("1007 CHANNEL")));
    plain.send("split me\r\n");
    QVERIFY(client.waitForLine("1005 TALK IdlerTwo 0010 \"split me\""));

    // Some read ended inside a line with an event code, and yet all lines are whole.
    bool cutInsideLine = false;
    qsizetype end = 0;
    // The reads are walked by their running end offset. A read counts as a cut when it is not the
    // last one, does not end on '\n', and the line it cuts starts with a number of at least 1000.
    // For example, a read ending after "201" of "2010 NAME IdlerOne" gives 2010, while one ending
    // inside "Username: " gives 0.
    for (const QByteArray& read : std::as_const(client.reads)) {
        end += read.size();
        const qsizetype lineStart = client.received.lastIndexOf('\n', end - 1) + 1;
        if (end < client.received.size() && client.received.at(end - 1) != '\n' &&
            QByteArray(client.received.mid(lineStart, 4)).toInt() >= 1000)
            cutInsideLine = true;
    }
    QVERIFY(cutInsideLine);
    // However the bytes were split, the reassembled lines are whole and in order.
    QCOMPARE(client.codeLines().value(0), QByteArray("2010 NAME IdlerOne"));
    QVERIFY(client.codeLines().contains("1007 CHANNEL \"Idle Lounge\""));
}

void tst_ChatServerControls::silentModeNeverAnswers()
{
    m_server->setSilent(true);
    // Even with a 100 ms login timeout set, the silent connection is neither answered nor closed.
    m_server->setLoginTimeoutMs(100);
    ChatTestClient client;
    QVERIFY(connectClient(client));
    const QByteArray sent = login("IdlerOne", "secret", "Idle Lounge");
    client.send(sent);
    // The server did read every byte, so the silence is not caused by missing input.
    QTRY_COMPARE(m_server->receivedBytes(m_server->latestConnectionId()), sent);
    QTest::qWait(kQuietMs);
    QVERIFY(client.received.isEmpty());
    QVERIFY(client.isConnected());
    QCOMPARE(m_server->connectionCount(), 1);
    QVERIFY(m_server->loggedInNames().isEmpty());

    // Later connections are answered again once it is off.
    m_server->setSilent(false);
    ChatTestClient answered;
    QVERIFY(logIn(answered, "IdlerOne", "Idle Lounge"));
}

void tst_ChatServerControls::loginTimeoutClosesIdleConnection()
{
    // Logging in must finish within this timeout, but the idle connections must still be closed by
    // it.
    const int timeoutMs = 500; // long enough to log in on a loaded machine
    m_server->setLoginTimeoutMs(timeoutMs);
    ChatTestClient loggedIn, idle, halfway;
    QVERIFY(logIn(loggedIn, "IdlerTwo", "Idle Lounge"));
    QVERIFY(connectClient(idle));
    QVERIFY(connectClient(halfway));
    // Halfway has given a name and got the password prompt, but never finishes the login.
    halfway.send("\x03\x04IdlerOne\r\n");
    QVERIFY(halfway.waitFor("Password: "));
    // The close cannot come before the timeout runs out, so the timeout is added to the normal
    // wait.
    QVERIFY(idle.waitForDisconnected(ChatTestClient::kWaitMs + timeoutMs));
    QVERIFY(halfway.waitForDisconnected());
    // The logged-in connection, older than both, stays.
    QTest::qWait(kQuietMs);
    QVERIFY(loggedIn.isConnected());
}

void tst_ChatServerControls::closeAndResetAsSeenByPeer_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("expectedErrno");
    // A close shows as recv returning 0 with errno left at 0; a reset shows as -1 with ECONNRESET.
    QTest::newRow("close: end of stream") << false << 0;
    QTest::newRow("reset: connection reset") << true << int(ECONNRESET);
}

void tst_ChatServerControls::closeAndResetAsSeenByPeer()
{
    QFETCH(bool, reset);
    QFETCH(int, expectedErrno);
    // A plain socket, so that the test sees exactly what the kernel reports.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(m_server->port());
    // toIPv4Address returns host byte order, so htonl converts it for sockaddr_in.
    peer.sin_addr.s_addr = htonl(m_address.toIPv4Address());
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    // Only the login is sent, without a join.
    const QByteArray bytes = ChatTestClient::loginBytes("IdlerOne", "secret");
    QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));

    // Read everything up to the welcome, so that nothing unread is pending.
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // MSG_DONTWAIT makes the lambda return at once. A blocking recv would stall the event
            // loop that the in-process server needs in order to answer.
            char buffer[4096];
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0)
                received.append(buffer, int(count));
            return received.contains("welcome to Test Server!\"\r\n");
        },
        ChatTestClient::kWaitMs));

    // Both calls find the client by name and return true when they do.
    QVERIFY(reset ? m_server->resetClient("IdlerOne") : m_server->closeClient("IdlerOne"));
    pollfd wait = {fd, POLLIN, 0};
    QCOMPARE(::poll(&wait, 1, ChatTestClient::kWaitMs), 1);
    char byte;
    // errno is cleared so that a recv returning 0 leaves 0 to compare against.
    errno = 0;
    const ssize_t count = ::recv(fd, &byte, 1, 0);
    const int error = errno;
    ::close(fd);
    QCOMPARE(count, expectedErrno == 0 ? ssize_t(0) : ssize_t(-1));
    QCOMPARE(error, expectedErrno);
    // The server drops its side of the connection only after handling the close, so the count is
    // polled.
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void tst_ChatServerControls::adminClose()
{
    ChatTestClient one, two;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
    QVERIFY(m_server->adminCloseClient("IdlerOne"));
    QVERIFY(one.waitForDisconnected());
    // The INFO notice is the last thing the client receives before the close.
    QVERIFY(one.received.endsWith("1018 INFO \"Connection closed by admin.\"\r\n"));
    QVERIFY(two.waitForLine("1003 LEAVE IdlerOne 0010"));
    QVERIFY(two.isConnected());
    // IdlerOne is no longer logged in, so a second admin close finds nobody and returns false.
    QVERIFY(!m_server->adminCloseClient("IdlerOne"));
}

void tst_ChatServerControls::shutDown()
{
    QSignalSpy finished(m_server.get(), &ChatServer::shutDownFinished);
    ChatTestClient one, two, anonymous;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    QVERIFY(logIn(two, "IdlerTwo", "Elsewhere"));
    QVERIFY(connectClient(anonymous));
    // shutDown closes every connection and stops listening. Each logged-in client gets the notice,
    // and the connection that never logged in is closed as well.
    m_server->shutDown(0);
    QVERIFY(finished.wait(ChatTestClient::kWaitMs));
    for (ChatTestClient* client : {&one, &two}) {
        QVERIFY(client->waitForDisconnected());
        QVERIFY(client->received.contains("1019 ERROR \"The server will shut down in 3 seconds."));
    }
    QVERIFY(anonymous.waitForDisconnected());
    // Once the shutdown has finished, the server no longer listens, so a late connection fails.
    QVERIFY(!m_server->isListening());
    ChatTestClient late;
    QVERIFY(!connectClient(late));
}

void tst_ChatServerControls::stopAndResumeAccepting()
{
    ChatTestClient one;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    m_server->stopAccepting();
    ChatTestClient refused;
    QVERIFY(!connectClient(refused));
    // While not accepting, the server refuses new connections outright rather than leaving them
    // hanging.
    QCOMPARE(refused.errors.value(0), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(one.isConnected()); // open connections stay

    // resumeAccepting reports whether listening started again.
    QVERIFY(m_server->resumeAccepting());
    ChatTestClient two;
    QVERIFY(logIn(two, "IdlerTwo", "Idle Lounge"));
}

void tst_ChatServerControls::sendRaw()
{
    ChatTestClient one, fresh;
    QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
    // sendRaw writes exactly what it is given, even a line cut off without a line end.
    QVERIFY(m_server->sendRaw("IdlerOne", "1019 ERROR \"raw\"\r\n1005 TA"));
    QVERIFY(one.waitFor("1019 ERROR \"raw\"\r\n1005 TA"));
    QVERIFY(!m_server->sendRaw("Nobody", "x"));

    QVERIFY(connectClient(fresh));
    // The server must have accepted fresh before "latest" can mean that connection.
    QTRY_COMPARE(m_server->connectionCount(), 2);
    // fresh never sent the protocol byte, after which the server would normally start talking, so
    // this text can only come from sendRawToLatest.
    QVERIFY(m_server->sendRawToLatest("hello, newcomer"));
    QVERIFY(fresh.waitFor("hello, newcomer"));
}

void tst_ChatServerControls::disconnectSignalNamesClient()
{
    QSignalSpy connected(m_server.get(), &ChatServer::clientConnected);
    QSignalSpy disconnected(m_server.get(), &ChatServer::clientDisconnected);
    {
        // Leaving this block destroys both clients, which disconnects them.
        ChatTestClient one, anonymous;
        QVERIFY(logIn(one, "IdlerOne", "Idle Lounge"));
        QVERIFY(connectClient(anonymous));
        QTRY_COMPARE(connected.size(), 2);
        // The second argument of clientConnected is the peer address as a string.
        QVERIFY(connected.at(0).at(1).toString().startsWith(QStringLiteral("127.")));
    }
    QTRY_COMPARE(disconnected.size(), 2);
    // The two disconnects can arrive in either order, so the names are sorted. The empty name of
    // the anonymous client sorts first.
    QByteArrayList names = {disconnected.at(0).at(1).toByteArray(), disconnected.at(1).at(1).toByteArray()};
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QByteArrayList{"", "IdlerOne"}));
    QCOMPARE(m_server->connectionCount(), 0);
    QVERIFY(m_server->loggedInNames().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ChatServerControls)
#include "tst_chatservercontrols.moc"
