// The chatserver executable as the end-to-end test and the demo use it: options,
// the event log on standard output, the control commands on standard input, and
// a clean end on SIGTERM.
#include "ChatTestClient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// This program's loopback range, separate from the 66 and 68 of the in-process server tests.
constexpr int kTestProgramOctet = 67;

} // namespace

// Starts the chatserver executable as a child process, talks to it over loopback sockets and
// stdin, and checks its stdout log and exit codes.
class tst_ChatServerExe : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row. It writes a fresh account
    // file into the temporary directory and clears the log captured before.
    void init();
    void cleanup();

    void logsEventsButNoPassword();
    void stdinCommands();
    void freePortIsLogged();
    void refusesBadStart_data();
    void refusesBadStart();

private:
    bool start(const QStringList& extraArguments);
    bool waitForLog(const QByteArray& line, int timeoutMs = ChatTestClient::kWaitMs);
    bool waitForExit();
    QByteArrayList logLines() const;
    bool logIn(ChatTestClient& client, const QByteArray& name, const QByteArray& password);

    QTemporaryDir m_dir;
    QString m_accountsPath;
    QHostAddress m_address;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout;
};

void tst_ChatServerExe::init()
{
    QVERIFY(m_dir.isValid());
    m_accountsPath = m_dir.filePath(QStringLiteral("accounts.txt"));
    QFile accounts(m_accountsPath);
    QVERIFY(accounts.open(QIODevice::WriteOnly));
    // The first account's password contains a space; logsEventsButNoPassword logs in with the
    // whole string.
    accounts.write("# test accounts\nIdlerOne s3cr3t pass\nIdlerTwo hunter2\n");
    accounts.close();
    m_address = privateLoopbackAddress(kTestProgramOctet);
    // The test object lives across all test functions, so the stdout captured by the last one must
    // be cleared.
    m_stdout.clear();
}

void tst_ChatServerExe::cleanup()
{
    // A server still running, for example after a failed check, is killed so that it does not keep
    // the port busy for the next case.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(ChatTestClient::kWaitMs);
    }
    m_process.reset();
}

bool tst_ChatServerExe::start(const QStringList& extraArguments)
{
    // The output handler is connected before start, so no stdout written early is lost.
    m_process = std::make_unique<QProcess>();
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { m_stdout += m_process->readAllStandardOutput(); });
    // --listen and --accounts are always passed and the extra arguments go last. The
    // refusesBadStart rows rely on an option given later taking effect over the one given first.
    m_process->start(QStringLiteral(CHATSERVER_EXE), QStringList{QStringLiteral("--listen"), m_address.toString(),
                                                                 QStringLiteral("--accounts"), m_accountsPath} +
                                                         extraArguments);
    // Only the launch is awaited, not the listening; callers wait for the LISTENING log line.
    return m_process->waitForStarted(ChatTestClient::kWaitMs);
}

QByteArrayList tst_ChatServerExe::logLines() const
{
    // The last piece after split is either empty, because the output ended in '\n', or a line
    // still being written. Dropping it keeps only complete lines: "A\nB\nC" gives A and B, "A\n"
    // gives A, and an empty capture gives nothing.
    QByteArrayList lines = m_stdout.split('\n');
    lines.removeLast();
    return lines;
}

bool tst_ChatServerExe::waitForLog(const QByteArray& line, int timeoutMs)
{
    // Whole-line equality, so "LOGIN-FAILED" does not match "LOGIN-FAILED IdlerTwo".
    return ChatTestClient::waitUntil([&] { return logLines().contains(line); }, timeoutMs);
}

// Unlike QProcess::waitForFinished, also true when the end was seen already.
bool tst_ChatServerExe::waitForExit()
{
    return ChatTestClient::waitUntil([this] { return m_process->state() == QProcess::NotRunning; });
}

bool tst_ChatServerExe::logIn(ChatTestClient& client, const QByteArray& name, const QByteArray& password)
{
    // Port 6112 is the default the executable uses when no --port is given.
    if (!client.connectTo(m_address, 6112))
        return false;
    client.send(ChatTestClient::loginBytes(name, password) + "/join Idle Lounge\r\n");
    return client.waitForLine("1007 CHANNEL \"Idle Lounge\"");
}

void tst_ChatServerExe::logsEventsButNoPassword()
{
    QVERIFY(start({}));
    // The listening line names the address and port and is the first line of the log.
    QVERIFY(waitForLog("LISTENING " + m_address.toString().toLatin1() + " 6112"));

    ChatTestClient one;
    QVERIFY(logIn(one, "IdlerOne", "s3cr3t pass"));
    // The quotes are logged as typed, without escaping.
    one.send("hello \"there\"\r\n/me waves\r\n");
    QVERIFY(waitForLog("TALK IdlerOne hello \"there\""));
    QVERIFY(waitForLog("EMOTE IdlerOne waves"));

    ChatTestClient two;
    QVERIFY(two.connectTo(m_address, 6112));
    // Two attempts in one write: IdlerTwo with a wrong password, then an unknown name with
    // IdlerTwo's real password. The known account is logged by name; the unknown one only as a
    // bare LOGIN-FAILED.
    two.send(ChatTestClient::loginBytes("IdlerTwo", "wrongpass") + "NoSuchUser\r\nhunter2\r\n");
    QVERIFY(waitForLog("LOGIN-FAILED IdlerTwo"));
    QVERIFY(waitForLog("LOGIN-FAILED"));
    // abort resets the anonymous connection while disconnectFromHost closes One gracefully. Both
    // show up as DISCONNECT, and the anonymous one has no name.
    two.socket.abort();
    one.socket.disconnectFromHost();
    QVERIFY(waitForLog("DISCONNECT IdlerOne"));
    QVERIFY(waitForLog("DISCONNECT"));

    ::kill(pid_t(m_process->processId()), SIGTERM);
    QVERIFY(waitForExit());
    QCOMPARE(m_process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process->exitCode(), 0);
    // Output written just before the exit may not have reached the handler yet, so it is read
    // directly.
    m_stdout += m_process->readAllStandardOutput();

    const QByteArrayList expected = {
        "LOGIN IdlerOne",
        "JOIN IdlerOne Chat",
        "JOIN IdlerOne Idle Lounge",
        "EXIT",
    };
    const QByteArrayList lines = logLines();
    for (const QByteArray& line : expected)
        QVERIFY2(lines.contains(line), line.constData());
    QVERIFY(lines.indexOf("LOGIN IdlerOne") < lines.indexOf("JOIN IdlerOne Chat"));
    QVERIFY(lines.first().startsWith("LISTENING "));
    // The second log line is the CONNECT for One, with its 127. peer address.
    QVERIFY(lines.at(1).startsWith("CONNECT 127."));
    // stdout and stderr together must hold no password. The unknown name that was typed must not
    // appear either.
    const QByteArray everything = m_stdout + m_process->readAllStandardError();
    for (const char* secret : {"s3cr3t", "hunter2", "wrongpass", "NoSuchUser"})
        QVERIFY2(!everything.contains(secret), secret);
}

void tst_ChatServerExe::stdinCommands()
{
    // --stdin-commands makes the process read control commands, one per newline-terminated line,
    // from its standard input.
    QVERIFY(start({QStringLiteral("--stdin-commands"), QStringLiteral("--no-quota")}));
    QVERIFY(waitForLog("LISTENING " + m_address.toString().toLatin1() + " 6112"));
    ChatTestClient one;
    QVERIFY(logIn(one, "IdlerOne", "s3cr3t pass"));

    m_process->write("send IdlerOne 1019 ERROR \"from the operator\"\n");
    QVERIFY(one.waitForLine("1019 ERROR \"from the operator\""));
    // The client gets the INFO line as the last thing before the server closes the connection.
    m_process->write("admin-close IdlerOne\n");
    QVERIFY(one.waitForDisconnected());
    QVERIFY(one.received.endsWith("1018 INFO \"Connection closed by admin.\"\r\n"));
    QVERIFY(waitForLog("DISCONNECT IdlerOne"));

    // After "ACCEPTING off" is logged, new connections are refused outright.
    m_process->write("stop-accepting\n");
    QVERIFY(waitForLog("ACCEPTING off"));
    ChatTestClient refused;
    QVERIFY(!refused.connectTo(m_address, 6112));
    // Two commands in one write. The unknown one only logs COMMAND-ERROR with its text, and the
    // process goes on accepting logins.
    m_process->write("resume-accepting\nbogus command\n");
    QVERIFY(waitForLog("ACCEPTING on"));
    QVERIFY(waitForLog("COMMAND-ERROR bogus command"));

    ChatTestClient two;
    QVERIFY(logIn(two, "IdlerTwo", "hunter2"));
    // Logged-in clients get the shutdown notice before they are disconnected; the process then
    // exits with code 0 and logs SHUTDOWN.
    m_process->write("shutdown 0\n");
    QVERIFY(two.waitForDisconnected());
    QVERIFY(two.received.contains("1019 ERROR \"The server will shut down in 3 seconds."));
    QVERIFY(waitForExit());
    QCOMPARE(m_process->exitCode(), 0);
    m_stdout += m_process->readAllStandardOutput();
    QVERIFY(logLines().contains("SHUTDOWN"));
}

void tst_ChatServerExe::freePortIsLogged()
{
    // With port 0 the system chooses the port, and the only way to learn it is the LISTENING line.
    QVERIFY(start({QStringLiteral("--port"), QStringLiteral("0")}));
    const QByteArray prefix = "LISTENING " + m_address.toString().toLatin1() + ' ';
    // Wait for a whole first line, not just the prefix, so that the port number is complete.
    QVERIFY(ChatTestClient::waitUntil([&] { return m_stdout.startsWith(prefix) && m_stdout.contains('\n'); }));
    // The rest of the line after the prefix is the port's digits.
    const quint16 port = quint16(logLines().first().mid(prefix.size()).toUInt());
    QVERIFY(port != 0);
    ChatTestClient one;
    QVERIFY(one.connectTo(m_address, port));
}

void tst_ChatServerExe::refusesBadStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A bare positional argument, here a password, must be refused and never echoed back.
    QTest::newRow("password as argument") << QStringList{QStringLiteral("s3cr3t")};
    QTest::newRow("missing accounts file")
        << QStringList{QStringLiteral("--accounts"), QStringLiteral("/nonexistent/x")};
    QTest::newRow("bad address") << QStringList{QStringLiteral("--listen"), QStringLiteral("localhost.invalid")};
    // 70000 is above 65535, the largest 16-bit port.
    QTest::newRow("bad port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
}

void tst_ChatServerExe::refusesBadStart()
{
    QFETCH(QStringList, arguments);
    // The process does start; the refusal shows only as exit code 1.
    QVERIFY(start(arguments));
    QVERIFY(waitForExit());
    QCOMPARE(m_process->exitCode(), 1);
    const QByteArray errors = m_process->readAllStandardError();
    // Errors are prefixed "chatserver: ", and no LISTENING line was ever written.
    QVERIFY(errors.startsWith("chatserver: "));
    QVERIFY(!errors.contains("s3cr3t"));
    QVERIFY(!m_stdout.contains("LISTENING"));
}

QTEST_GUILESS_MAIN(tst_ChatServerExe)
#include "tst_chatserver_exe.moc"
