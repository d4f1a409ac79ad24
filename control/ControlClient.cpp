/*
 * Sends one request line to each running copy's socket and gathers their one-line JSON answers.
 * ask() runs start() on every socket in order: start() vets the socket, connects without blocking,
 * checks the peer's user and sends the request. Each socket that took the request becomes a
 * Pending entry. One poll loop then serves all Pending entries under a single deadline, with
 * readSome() collecting bytes until a line feed, end of stream or the size cap.
 */
#include "control/ControlClient.h"

#include "control/ControlProtocol.h"
#include "control/PeerCredentials.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using Outcome = ControlClient::Reply::Outcome;

// index stays valid because replies only grows before the poll loop starts.
struct Pending {
    int index = 0; // into the replies
    int fd = -1;
    QByteArray received;
};

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Marks the reply stale and deletes the leftover socket file; a failing unlink is not reported.
void removeStale(ControlClient::Reply& reply)
{
    reply.outcome = Outcome::kStale;
    ::unlink(QFile::encodeName(reply.path).constData());
}

// Connects and sends the request; the descriptor to read the answer from, or -1 with
// the reply's outcome set.
int start(ControlClient::Reply& reply, const QByteArray& request)
{
    if (const QString problem = ControlFolder::socketProblem(reply.path); !problem.isEmpty()) {
        reply.outcome = Outcome::kRefused;
        reply.why = problem;
        return -1;
    }
    if (!ControlFolder::processExists(reply.pid)) {
        removeStale(reply);
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(reply.path);
    // sun_path also needs room for the terminating NUL, so a name as long as the array is refused.
    if (size_t(name.size()) >= sizeof address.sun_path) {
        reply.why = QStringLiteral("its path is too long for a socket");
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    // Nonblocking, so recv in readSome never waits; poll in ask does all the waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reply.why = lastError();
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Nobody listens: the process of that ID is another program by now.
        if (errno == ECONNREFUSED)
            removeStale(reply);
        else
            reply.why = lastError();
        ::close(fd);
        return -1;
    }
    // Checked after connecting, since the socket file's owner does not show who is listening on
    // it.
    const long uid = PeerCredentials::peerUid(fd);
    if (uid != long(::geteuid())) {
        reply.outcome = Outcome::kRefused;
        reply.why = QStringLiteral("the process listening on it belongs to user %1, not to you").arg(uid);
        ::close(fd);
        return -1;
    }
    const QByteArray line = request + '\n';
    // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; a short send counts as
    // failure.
    if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) {
        reply.why = QStringLiteral("it took no request");
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what has arrived; true once the answer is complete or cannot be.
bool readSome(Pending& pending, ControlClient::Reply& reply)
{
    char buffer[4096];
    // Drains until the socket would block; a line feed or end of stream ends the answer, and
    // anything after the first line feed is ignored.
    for (;;) {
        const ssize_t got = ::recv(pending.fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return false;
            reply.why = lastError();
            return true;
        }
        if (got == 0)
            break;
        pending.received.append(buffer, got);
        if (pending.received.contains('\n'))
            break;
        // Checked only while no line feed has come, so up to one buffer past kMaxAnswerBytes may
        // be held before giving up.
        if (pending.received.size() > ControlProtocol::kMaxAnswerBytes) {
            reply.why = QStringLiteral("its answer is too long");
            return true;
        }
    }
    if (pending.received.isEmpty()) {
        reply.why = QStringLiteral("it closed the connection without an answer");
        return true;
    }
    const qsizetype end = pending.received.indexOf('\n');
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(end >= 0 ? pending.received.left(end) : pending.received, &error);
    // An object holding "error" is what a copy sends for an unknown request, so it counts as no
    // answer.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        document.object().contains(QLatin1String("error"))) {
        reply.why = QStringLiteral("its answer cannot be read");
        return true;
    }
    reply.outcome = Outcome::kAnswered;
    reply.answer = document.object();
    return true;
}
} // namespace

namespace ControlClient {

QList<Reply> ask(const QList<ControlFolder::Entry>& sockets, const QByteArray& request, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QList<Reply> replies;
    std::vector<Pending> pending;
    for (const ControlFolder::Entry& entry : sockets) {
        Reply reply;
        reply.pid = entry.pid;
        reply.path = entry.path;
        const int fd = start(reply, request);
        replies.append(reply);
        if (fd >= 0)
            pending.push_back({int(replies.size() - 1), fd, {}});
    }
    while (!pending.empty()) {
        // One deadline for all sockets: each pass waits only for what is left of timeoutMs since
        // ask began.
        const qint64 leftMs = timeoutMs - clock.elapsed();
        if (leftMs <= 0)
            break;
        std::vector<pollfd> polled;
        for (const Pending& p : pending)
            polled.push_back({p.fd, POLLIN, 0});
        const int ready = ::poll(polled.data(), nfds_t(polled.size()), int(leftMs));
        // After EINTR the loop repeats with the time left; any other error stops waiting, and the
        // remaining sockets get the timeout reason below.
        if (ready < 0 && errno != EINTR)
            break;
        // Backwards, so erasing entry i leaves the earlier indices, shared by polled and pending,
        // in place.
        for (size_t i = polled.size(); i-- > 0;) {
            // POLLHUP and POLLERR also count; readSome then meets end of stream or the error.
            if (polled[i].revents == 0)
                continue;
            if (readSome(pending[i], replies[pending[i].index])) {
                ::close(pending[i].fd);
                pending.erase(pending.begin() + qsizetype(i));
            }
        }
    }
    for (const Pending& p : pending) {
        // e.g. 1500 ms reads "1.5 s".
        replies[p.index].why = QStringLiteral("it gave no answer within %1 s").arg(timeoutMs / 1000.0);
        ::close(p.fd);
    }
    return replies;
}

QList<Reply> askAll(const QStringList& folders, const QByteArray& request, int timeoutMs)
{
    QList<ControlFolder::Entry> safe;
    QList<Reply> refused;
    for (const QString& folder : folders) {
        const QList<ControlFolder::Entry> entries = ControlFolder::entries(folder);
        // A folder with no sockets, or one that cannot be listed, is skipped without being
        // checked.
        if (entries.isEmpty())
            continue;
        const QString problem = ControlFolder::folderProblem(folder);
        if (problem.isEmpty()) {
            safe += entries;
            continue;
        }
        for (const ControlFolder::Entry& entry : entries)
            refused.append({entry.pid, entry.path, Outcome::kRefused, {}, QStringLiteral("its folder: ") + problem});
    }
    // Refused sockets come after all the asked ones, not in folder order.
    return ask(safe, request, timeoutMs) + refused;
}

} // namespace ControlClient
