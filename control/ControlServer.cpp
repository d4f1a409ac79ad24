/*
 * Serves this copy's control socket. listen() makes the private folder, checks it, removes the
 * sockets of ended copies, and binds under a temporary name that is renamed only after chmod and
 * listen succeed. A QSocketNotifier calls acceptConnections(), which passes each connection from
 * this user to serve(). serve() wraps the connection in a time-limited QLocalSocket, and
 * readRequest() answers its one line through answer(). close() removes the socket file and also
 * runs from the destructor and at the start of listen().
 */
#include "control/ControlServer.h"

#include "config/PrivateFolder.h"
#include "control/ControlFolder.h"
#include "control/ControlProtocol.h"
#include "control/CopySnapshot.h"
#include "control/PeerCredentials.h"
#include "control/StatusJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr mode_t kSocketMode = 0600;
constexpr int kBacklog = 16;

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Sockets of copies that ended without removing them.
void removeStaleSockets(const QString& folder)
{
    for (const ControlFolder::Entry& entry : ControlFolder::entries(folder)) {
        // Only a socket that passes the ownership checks is removed, so another user's file in the
        // folder stays.
        if (!ControlFolder::processExists(entry.pid) && ControlFolder::socketProblem(entry.path).isEmpty())
            ::unlink(QFile::encodeName(entry.path).constData());
    }
}

bool fillAddress(sockaddr_un& address, const QByteArray& path)
{
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}
} // namespace

ControlServer::ControlServer(QString configFile, const BotSessions& sessions, ShowWindowFn showWindow, QObject* parent)
    : QObject(parent)
    , m_configFile(std::move(configFile))
    , m_sessions(sessions)
    , m_showWindow(std::move(showWindow))
{}

ControlServer::~ControlServer()
{
    close();
}

QString ControlServer::listen(const QString& folder)
{
    close();
    if (!makePrivateFolder(QFile::encodeName(folder)))
        return QStringLiteral("cannot make the folder %1: %2").arg(folder, lastError());
    if (const QString problem = ControlFolder::folderProblem(folder); !problem.isEmpty())
        return QStringLiteral("%1 is not safe: %2").arg(folder, problem);
    removeStaleSockets(folder);

    const QString path = ControlFolder::socketPath(folder, ::getpid());
    const QByteArray finalName = QFile::encodeName(path);
    // Binding under a temporary name and then renaming means the final name never shows a socket
    // that is not yet mode 0600 or not yet listening.
    const QByteArray tempName = finalName + ".new";
    sockaddr_un address{};
    if (!fillAddress(address, tempName))
        return QStringLiteral("the path %1 is too long for a socket").arg(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("cannot make a socket: %1").arg(lastError());
    ::unlink(tempName.constData());
    // Stops at the first failing step, so errno still holds that step's error when read below.
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::chmod(tempName.constData(), kSocketMode) == 0 && ::listen(fd, kBacklog) == 0 &&
                      ::rename(tempName.constData(), finalName.constData()) == 0;
    if (!made) {
        const QString why = lastError();
        ::close(fd);
        ::unlink(tempName.constData());
        return QStringLiteral("cannot listen on %1: %2").arg(path, why);
    }
    m_listenFd = fd;
    m_path = path;
    // Deleted by close() before the descriptor it watches is closed.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlServer::acceptConnections);
    return {};
}

void ControlServer::close()
{
    // Returns at once unless listen() succeeded, so a second call or a call before listen() does
    // nothing.
    if (m_listenFd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}

void ControlServer::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: none left; anything else: the next one may do better
        // Another user's process could reach the socket only through a mistake in the
        // folder's permissions; it gets nothing, not even an answer.
        if (m_connections >= ControlProtocol::kMaxConnections || !PeerCredentials::isSameUser(fd)) {
            ::close(fd);
            continue;
        }
        serve(fd);
    }
}

void ControlServer::serve(int fd)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    ++m_connections;
    // The count drops only when the socket object is destroyed, whichever path (disconnect,
    // timeout or oversized request) deletes it.
    connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
    // Caps buffered bytes, so a peer that never sends a line feed fills at most kMaxRequestBytes
    // before readRequest drops it.
    socket->setReadBufferSize(ControlProtocol::kMaxRequestBytes);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bound to the socket as context, so the timer is discarded if the socket goes first;
    // otherwise the connection is aborted after kConnectionTimeoutMs.
    QTimer::singleShot(ControlProtocol::kConnectionTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // Bytes may already be waiting when the descriptor is adopted, before any readyRead fires.
    readRequest(socket);
}

void ControlServer::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // A full buffer with no line feed can only be an overlong request.
        if (socket->bytesAvailable() >= ControlProtocol::kMaxRequestBytes) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    QByteArray request = socket->readLine();
    // Drops the line feed, e.g. "status\n" becomes "status".
    request.chop(1);
    // One request per connection: whatever follows it is never read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(answer(request));
    // Lets the written answer go out before closing; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromServer();
}

QByteArray ControlServer::answer(const QByteArray& request)
{
    const bool status = request == ControlProtocol::kStatusRequest;
    const bool show = request == ControlProtocol::kShowWindowRequest;
    if (!status && !show)
        return R"({"error":"unknown request"})"
               "\n";
    if (show && m_showWindow)
        m_showWindow();
    // A copy given a show-window callback reports window mode; without one it is headless, and
    // windowShown is false.
    const CopyStatus::Mode mode = m_showWindow ? CopyStatus::Mode::kWindow : CopyStatus::Mode::kHeadless;
    QJsonObject object =
        StatusJson::copyObject(copySnapshot(::getpid(), mode, m_configFile, m_sessions), QTimeZone::systemTimeZone());
    if (show)
        object.insert(QStringLiteral("windowShown"), bool(m_showWindow));
    // Compact keeps the object on one line, which the line feed then ends.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
