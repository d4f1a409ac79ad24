// `vexalone --status` and the second start, against real copies of the program: a
// headless copy and a window copy (drawn offscreen), each with its own accounts, one on a
// scripted server that confirms the logins and then echoes a password in an error, one on
// the local chat server with one account's password wrong. The status names both copies
// with their states and reasons (the password shown as ****), its JSON parses, and its
// exit status is 0, 1 or 3 as the copies stand. A stale socket is removed, a socket that
// never answers holds the status for a bounded time only, and another user's socket is
// left alone. A second window start whose accounts a copy keeps ends with status 0 after
// that copy brought its window forward, or with status 1 when it has no window.
#include "FileMode.h"
#include "ProgramSandbox.h"
#include "SkippedCases.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <cstring>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 89;
// The status waits 1.5 s for every copy together; the bound allows for starting the
// program on a loaded machine.
constexpr int kHungBoundMs = 2500;

struct Run {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
    qint64 ms = 0;
};

Run run(const Sandbox& box, const QStringList& arguments)
{
    QProcess process;
    box.prepare(process, arguments);
    QElapsedTimer clock;
    clock.start();
    process.start();
    Run result;
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.ms = clock.elapsed();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitCode();
    return result;
}

QJsonArray copiesOf(const Run& status)
{
    return QJsonDocument::fromJson(status.out).object().value(QLatin1String("copies")).toArray();
}

QJsonObject copyWithPid(const QJsonArray& copies, qint64 pid)
{
    for (const QJsonValue& copy : copies) {
        if (copy.toObject().value(QLatin1String("pid")).toInteger() == pid)
            return copy.toObject();
    }
    return {};
}

// name: state of each account of a copy's JSON, "Alpha:in_channel Beta:in_channel".
QString statesOf(const QJsonObject& copy)
{
    QStringList states;
    for (const QJsonValue& account : copy.value(QLatin1String("accounts")).toArray())
        states << account.toObject().value(QLatin1String("name")).toString() + QLatin1Char(':') +
                      account.toObject().value(QLatin1String("state")).toString();
    return states.join(QLatin1Char(' '));
}

// A server that confirms every login at once and then sends an error quoting the
// account's password, as a careless server might.
class EchoingServer : public QObject {
public:
    QString listen(int testProgramOctet)
    {
        if (!m_server.listen(privateLoopbackAddress(testProgramOctet), 0))
            return QStringLiteral("cannot listen: ") + m_server.errorString();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                connect(client, &QTcpSocket::readyRead, client, [client] {
                    // The login: \x03\x04, the account's name and its password, each line
                    // ended with CR LF. Whatever follows (the join) gets no answer.
                    if (client->property("answered").toBool() || !client->canReadLine())
                        return;
                    client->setProperty("answered", true);
                    const QByteArray name = client->readLine().mid(2).trimmed();
                    client->write("\r\n2010 NAME " + name + "\r\n1019 ERROR \"Your password pw-" + name.toLower() +
                                  " has expired\"\r\n");
                });
            }
        });
        return {};
    }
    QString address() const
    {
        return m_server.serverAddress().toString() + QLatin1Char(':') + QString::number(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

// A socket in folder named by pid that listens and never accepts; -1 when it cannot.
int listenWithoutAnswering(const QString& folder, qint64 pid, bool listening = true)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QString::number(pid));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || (listening && ::listen(fd, 4) != 0))
        return -1;
    return fd;
}

// The process ID of a child that has ended and been reaped: no process has it now.
qint64 endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}
} // namespace

class TestStatus : public QObject {
    Q_OBJECT
private slots:
    void noCopyRuns()
    {
        Sandbox box;
        QVERIFY(box.ok);
        const Run text = run(box, {QStringLiteral("--status")});
        QCOMPARE(text.exitCode, 3);
        QCOMPARE(text.out, QByteArray("No copy of vexalone runs.\n"));
        QCOMPARE(text.err, QByteArray());
        const Run json = run(box, {QStringLiteral("--status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 3);
        QCOMPARE(QJsonDocument::fromJson(json.out).object(), (QJsonObject{{"copies", QJsonArray()}}));
    }

    void statusOfAHeadlessAndAWindowCopy()
    {
        Sandbox box;
        EchoingServer echoing;
        const QString listenError = echoing.listen(kTestProgramOctet);
        QVERIFY2(listenError.isEmpty(), qPrintable(listenError));
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString headlessConfig = box.writeConfig(echoing.address(), QStringLiteral("echoing.ini"));
        const QString windowConfig =
            box.writeConfig(server.address, QStringLiteral("window.ini"), "Gamma", "Delta", "Lounge D");
        // Delta's password is wrong on the chat server: its login is refused.
        QFile window(windowConfig);
        QVERIFY(window.open(QIODevice::ReadOnly));
        const QByteArray wrong = window.readAll().replace("pw-delta", "not-deltas");
        window.close();
        QVERIFY(window.open(QIODevice::WriteOnly | QIODevice::Truncate) && window.write(wrong) == wrong.size());
        window.close();
        QVERIFY(box.ok);

        auto headless = box.start(headlessWith(headlessConfig));
        box.withoutDisplayForTheWindow();
        auto windowed = box.start({QStringLiteral("--config"), windowConfig});
        QVERIFY(headless->waitForStarted(kWaitMs) && windowed->waitForStarted(kWaitMs));
        QVERIFY(server.process.waitForCount("JOIN Gamma Lounge A", 1, kWaitMs));

        Run json;
        QJsonObject first;
        QJsonObject second;
        const bool settled = QTest::qWaitFor(
            [&] {
                json = run(box, {QStringLiteral("--status"), QStringLiteral("--json")});
                const QJsonArray copies = copiesOf(json);
                first = copyWithPid(copies, headless->processId());
                second = copyWithPid(copies, windowed->processId());
                return copies.size() == 2 && statesOf(first) == QLatin1String("Alpha:in_channel Beta:in_channel") &&
                       statesOf(second) == QLatin1String("Gamma:in_channel Delta:login_refused");
            },
            kWaitMs);
        QVERIFY2(settled, json.out + json.err);
        QCOMPARE(json.exitCode, 1);
        QCOMPARE(json.err, QByteArray());
        QCOMPARE(first.value(QLatin1String("mode")).toString(), QStringLiteral("headless"));
        QCOMPARE(first.value(QLatin1String("config")).toString(), headlessConfig);
        QCOMPARE(second.value(QLatin1String("mode")).toString(), QStringLiteral("window"));
        QCOMPARE(second.value(QLatin1String("config")).toString(), windowConfig);
        const QJsonObject alpha = first.value(QLatin1String("accounts")).toArray()[0].toObject();
        QCOMPARE(alpha.value(QLatin1String("server")).toString(), echoing.address());
        QCOMPARE(alpha.value(QLatin1String("lastReason")).toString(), QStringLiteral("Your password **** has expired"));
        QCOMPARE(alpha.value(QLatin1String("drops")).toInt(), 0);
        const QDateTime since = QDateTime::fromString(alpha.value(QLatin1String("since")).toString(), Qt::ISODate);
        QVERIFY2(qAbs(since.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(since.toString(Qt::ISODate)));
        const QJsonObject delta = second.value(QLatin1String("accounts")).toArray()[1].toObject();
        QCOMPARE(delta.value(QLatin1String("stateText")).toString(), QStringLiteral("login refused"));
        QVERIFY2(delta.value(QLatin1String("lastReason")).toString().contains(QLatin1String("Login failed.")),
                 qPrintable(delta.value(QLatin1String("lastReason")).toString()));

        const Run text = run(box, {QStringLiteral("--status")});
        QCOMPARE(text.exitCode, 1);
        const QString said = QString::fromUtf8(text.out);
        for (const QString& line :
             {QStringLiteral("PID %1, headless, %2\n").arg(headless->processId()).arg(headlessConfig),
              QStringLiteral("PID %1, window, %2\n").arg(windowed->processId()).arg(windowConfig),
              QStringLiteral("  Alpha on %1: in its channel since ").arg(echoing.address()),
              QStringLiteral("    last reason: Your password **** has expired\n"),
              QStringLiteral("  Delta on %1: login refused since ").arg(server.address)})
            QVERIFY2(said.contains(line), qPrintable(said + QStringLiteral("\nlacks: ") + line));
        for (const char* password : {"pw-alpha", "pw-beta", "pw-gamma", "not-deltas"}) {
            QVERIFY2(!text.out.contains(password) && !json.out.contains(password), password);
        }

        // With only the copy whose accounts are both in their channel: 0; with none: 3.
        QVERIFY(endsWithStatus0OnSigterm(*windowed));
        QCOMPARE(run(box, {QStringLiteral("--status")}).exitCode, 0);
        QVERIFY(endsWithStatus0OnSigterm(*headless));
        QCOMPARE(run(box, {QStringLiteral("--status")}).exitCode, 3);
        QVERIFY(QDir(box.dir.filePath(QStringLiteral("runtime/vexalone"))).isEmpty());
    }

    // Sockets with no copy behind them: one whose process is gone, one on which nobody
    // listens, and one that never answers, which costs the status a bounded wait.
    void socketsWithoutACopy()
    {
        Sandbox box;
        QVERIFY(box.ok);
        const QString folder = box.dir.filePath(QStringLiteral("runtime/vexalone"));
        QVERIFY(QDir().mkdir(folder) &&
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const qint64 gone = endedPid();
        const int staleFd = listenWithoutAnswering(folder, gone);
        QVERIFY(staleFd >= 0);
        ::close(staleFd);
        const int deafFd = listenWithoutAnswering(folder, ::getppid(), false);
        QVERIFY(deafFd >= 0);

        Run status = run(box, {QStringLiteral("--status")});
        QCOMPARE(status.exitCode, 3);
        QCOMPARE(status.out, QByteArray("No copy of vexalone runs.\n"));
        QVERIFY(QDir(folder).isEmpty());
        ::close(deafFd);

        const int hungFd = listenWithoutAnswering(folder, ::getpid());
        QVERIFY(hungFd >= 0);
        status = run(box, {QStringLiteral("--status")});
        qInfo("a copy that never answers held the status for %lld ms", status.ms);
        QVERIFY2(status.ms > 0 && status.ms < kHungBoundMs, QByteArray::number(status.ms).constData());
        QCOMPARE(status.exitCode, 1);
        QCOMPARE(status.out, QStringLiteral("PID %1: does not answer\n").arg(::getpid()).toUtf8());
        QCOMPARE(status.err, QStringLiteral("vexalone: the copy with PID %1: it gave no answer within 1.5 s.\n")
                                 .arg(::getpid())
                                 .toUtf8());
        ::close(hungFd);
    }

    // A socket that another user owns, in the user's folder, is neither talked to nor
    // removed.
    void anotherUsersSocketIsLeftAlone()
    {
        if (::geteuid() != 0)
            VEX_SKIP("only root can give a socket to another user");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            VEX_SKIP("no user nobody on this machine");
        Sandbox box;
        QVERIFY(box.ok);
        const QString folder = box.dir.filePath(QStringLiteral("runtime/vexalone"));
        QVERIFY(QDir().mkdir(folder) &&
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const int fd = listenWithoutAnswering(folder, ::getpid());
        QVERIFY(fd >= 0);
        const QString path = folder + QLatin1Char('/') + QString::number(::getpid());
        QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);

        const Run status = run(box, {QStringLiteral("--status")});
        QCOMPARE(status.exitCode, 3);
        QCOMPARE(status.err, QStringLiteral("vexalone: %1 is left alone: it belongs to user %2, not to you.\n")
                                 .arg(path)
                                 .arg(nobody->pw_uid)
                                 .toUtf8());
        QVERIFY(QFile::exists(path));
        ::close(fd);
    }

    void secondStart_data()
    {
        QTest::addColumn<bool>("holderHasWindow");
        QTest::newRow("the holder has a window") << true;
        QTest::newRow("the holder has none") << false;
    }
    void secondStart()
    {
        QFETCH(bool, holderHasWindow);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        box.withoutDisplayForTheWindow();
        auto holder =
            box.start(holderHasWindow ? QStringList{QStringLiteral("--config"), config} : headlessWith(config));
        QVERIFY(server.bothLoggedIn());
        // The socket comes right after the logins start; a status that answers shows it is there.
        QVERIFY(QTest::qWaitFor([&] { return run(box, {QStringLiteral("--status")}).exitCode == 0; }, kWaitMs));

        const Run second = run(box, {QStringLiteral("--config"), config});
        const QByteArray pid = QByteArray::number(holder->processId());
        if (holderHasWindow) {
            QCOMPARE(second.exitCode, 0);
            QCOMPARE(second.out, "vexalone: the window of the running copy (PID " + pid + ") was brought forward.\n");
            QCOMPARE(second.err, QByteArray());
        } else {
            QCOMPARE(second.exitCode, 1);
            QCOMPARE(second.out, QByteArray());
            QCOMPARE(second.err,
                     "vexalone: Alpha and Beta are kept logged in by a copy without a window (PID " + pid + ").\n");
        }
        QCOMPARE(server.process.count("LOGIN Alpha"), 1);
        QCOMPARE(holder->state(), QProcess::Running);
        QVERIFY(endsWithStatus0OnSigterm(*holder));
    }
};

VEX_TEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
