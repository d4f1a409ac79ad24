// The status socket's two ends in one process, where the test plays the other user or
// the misbehaving peer: a copy serves only processes of its own user (a child of another
// user, let through the folder's permissions on purpose, gets no answer), a client talks
// to no process of another user (a socket of the user's own, with another user's process
// listening on it, is refused), and a request that is too long, unknown or never ends
// gets no status, while no more connections than the bound are kept open.
#include "FileMode.h"
#include "SkippedCases.h"
#include "bots/BotSessions.h"
#include "control/ControlClient.h"
#include "control/ControlProtocol.h"
#include "control/ControlServer.h"
#include "ui/ChatPanes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A child's verdicts.
constexpr int kChildGotNothing = 0;
constexpr int kChildGotAnAnswer = 1;
constexpr int kChildCannotConnect = 2;
constexpr int kChildWaitedInVain = 3;
constexpr int kChildCannotBecomeNobody = 4;
constexpr int kChildWaitMs = 5000;

int connectTo(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// What came back before the peer closed, or nothing when it did not close in time.
int readUntilClosed(int fd, QByteArray& received)
{
    char buffer[512];
    for (;;) {
        pollfd polled{fd, POLLIN, 0};
        if (::poll(&polled, 1, kChildWaitMs) != 1)
            return kChildWaitedInVain;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return received.isEmpty() ? kChildGotNothing : kChildGotAnAnswer;
        received.append(buffer, got);
    }
}

bool becomeNobody(const passwd& nobody)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody.pw_gid) == 0 && ::setuid(nobody.pw_uid) == 0;
}

// Waits for the child while the event loop runs (the server in this process answers
// from it); its exit status, or -1.
int waitForChild(pid_t child)
{
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 2 * kChildWaitMs);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends request on a new connection and reads until the server closes it, while this
// thread runs the event loop the server answers from; the verdict, what came back.
std::pair<int, QByteArray> exchange(const QString& path, const QByteArray& request)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return {kChildCannotConnect, {}};
    if (!request.isEmpty() && ::write(fd, request.constData(), size_t(request.size())) != request.size())
        return {kChildCannotConnect, {}};
    QByteArray received;
    std::atomic<int> verdict{-1};
    std::thread reader([&] { verdict = readUntilClosed(fd, received); });
    // The reader gives up by itself after its own bound; its verdict then says so.
    (void)QTest::qWaitFor([&] { return verdict >= 0; }, 2 * kChildWaitMs);
    reader.join();
    ::close(fd);
    return {verdict.load(), received};
}

struct Copy {
    Copy() : sessions(QString(), panes), server(QString(), sessions) {}
    QString listen()
    {
        folder = dir.filePath(QStringLiteral("vexalone"));
        return server.listen(folder);
    }
    QTemporaryDir dir;
    ChatPanes panes;
    BotSessions sessions;
    ControlServer server;
    QString folder;
};
} // namespace

class TestControlSocket : public QObject {
    Q_OBJECT
private slots:
    void serverAnswersOnlyItsOwnUser_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<int>("expected");
        QTest::newRow("the same user") << false << kChildGotAnAnswer;
        QTest::newRow("another user") << true << kChildGotNothing;
    }
    void serverAnswersOnlyItsOwnUser()
    {
        QFETCH(bool, asNobody);
        QFETCH(int, expected);
        const passwd* nobody = ::getpwnam("nobody");
        if (asNobody && (::geteuid() != 0 || !nobody))
            VEX_SKIP("acting as another user needs root and a user nobody");
        Copy copy;
        const QString error = copy.listen();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString path = copy.server.socketPath();
        QCOMPARE(modeOf(copy.folder), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(path, copy.folder + QLatin1Char('/') + QString::number(::getpid()));
        // Opened on purpose, as a mistake could leave them: only the peer's credentials
        // stand between another user and the answer then.
        QVERIFY(::chmod(QFile::encodeName(copy.dir.path()).constData(), 0711) == 0 &&
                ::chmod(QFile::encodeName(copy.folder).constData(), 0711) == 0 &&
                ::chmod(QFile::encodeName(path).constData(), 0666) == 0);

        const passwd nobodyCopy = nobody ? *nobody : passwd{};
        const QByteArray request = QByteArray(ControlProtocol::kStatusRequest) + '\n';
        const pid_t child = ::fork();
        if (child == 0) {
            if (asNobody && !becomeNobody(nobodyCopy))
                ::_exit(kChildCannotBecomeNobody);
            const int fd = connectTo(path);
            if (fd < 0)
                ::_exit(kChildCannotConnect);
            QByteArray received;
            (void)::write(fd, request.constData(), size_t(request.size()));
            ::_exit(readUntilClosed(fd, received));
        }
        QVERIFY(child > 0);
        QCOMPARE(waitForChild(child), expected);
    }

    void clientTalksToNoProcessOfAnotherUser()
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            VEX_SKIP("acting as another user needs root and a user nobody");
        QTemporaryDir dir;
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        const QString ours = dir.filePath(QStringLiteral("ours"));
        QVERIFY(QDir().mkdir(theirs) && QDir().mkdir(ours));
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), nobody->pw_uid, nobody->pw_gid) == 0 &&
                ::chmod(QFile::encodeName(ours).constData(), 0700) == 0 &&
                ::chmod(QFile::encodeName(dir.path()).constData(), 0711) == 0);

        // The other user's process listens and would answer with a status.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const passwd nobodyCopy = *nobody;
        const QByteArray theirSocket = QFile::encodeName(theirs + QStringLiteral("/socket"));
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            if (!becomeNobody(nobodyCopy))
                ::_exit(kChildCannotBecomeNobody);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, theirSocket.constData(), size_t(theirSocket.size()) + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
                ::_exit(kChildCannotConnect);
            (void)::write(ready[1], "x", 1);
            const char answer[] = "{\"pid\":1,\"mode\":\"headless\",\"config\":null,\"accounts\":[]}\n";
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                (void)::write(client, answer, sizeof answer - 1);
                ::close(client);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        const bool listening = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        // Moved into our folder and made ours: the file passes every check on its owner and mode.
        const QString path = ours + QLatin1Char('/') + QString::number(child);
        const bool placed = listening && ::rename(theirSocket.constData(), QFile::encodeName(path).constData()) == 0 &&
                            ::chown(QFile::encodeName(path).constData(), 0, 0) == 0 &&
                            ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
        const QList<ControlClient::Reply> replies =
            placed ? ControlClient::askAll({ours}, ControlProtocol::kStatusRequest, ControlProtocol::kAnswerTimeoutMs)
                   : QList<ControlClient::Reply>();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(placed);
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].outcome, ControlClient::Reply::Outcome::kRefused);
        QCOMPARE(replies[0].why,
                 QStringLiteral("the process listening on it belongs to user %1, not to you").arg(nobody->pw_uid));
        QVERIFY(QFile::exists(path));
    }

    void requestsThatGetNoStatus_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected"); // what comes back before the close
        QTest::newRow("too long") << QByteArray(ControlProtocol::kMaxRequestBytes, 's') << QByteArray();
        QTest::newRow("unknown") << QByteArray("statuses\n") << QByteArray("{\"error\":\"unknown request\"}\n");
    }
    void requestsThatGetNoStatus()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);
        Copy copy;
        const QString error = copy.listen();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto [verdict, received] = exchange(copy.server.socketPath(), request);
        QCOMPARE(verdict, expected.isEmpty() ? kChildGotNothing : kChildGotAnAnswer);
        QCOMPARE(received, expected);
    }

    // Connections that say nothing: the bound's worth wait for their time to run out,
    // any further one is closed at once.
    void idleConnectionsAreBounded()
    {
        Copy copy;
        const QString error = copy.listen();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        std::vector<int> idle;
        for (int i = 0; i < ControlProtocol::kMaxConnections; ++i)
            idle.push_back(connectTo(copy.server.socketPath()));
        QTest::qWait(100);
        QCOMPARE(exchange(copy.server.socketPath(), QByteArray()), std::make_pair(kChildGotNothing, QByteArray()));
        pollfd first{idle.front(), POLLIN, 0};
        QCOMPARE(::poll(&first, 1, 0), 0); // still open, waiting for its time to end
        QTest::qWait(ControlProtocol::kConnectionTimeoutMs + 500);
        QCOMPARE(::poll(&first, 1, 0), 1);
        char byte = 0;
        QCOMPARE(::read(idle.front(), &byte, 1), 0); // closed, with nothing sent
        // The bound is free again: a request is answered.
        const auto [verdict, received] =
            exchange(copy.server.socketPath(), QByteArray(ControlProtocol::kStatusRequest) + '\n');
        QCOMPARE(verdict, kChildGotAnAnswer);
        QVERIFY2(received.startsWith("{\"accounts\":[{") && received.endsWith("}\n"), received.constData());
        for (int fd : idle)
            ::close(fd);
    }
};

VEX_TEST_GUILESS_MAIN(TestControlSocket)
#include "tst_controlsocket.moc"
