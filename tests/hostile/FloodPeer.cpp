/*
 * Serves a single flood connection. start binds a listening socket and starts run on its own
 * thread. run accepts one client, reads until two CR LF have arrived, sends the login
 * confirmation, then takes sources from m_queue under m_mutex and calls each until it returns
 * empty, sending every result whole with sendAll. write queues a source and wakes the thread, and
 * m_writing lets idle tell a source still being sent from an empty queue. The destructor sets
 * m_stop, wakes the thread and shuts the connection down, so a blocked send returns before the
 * join.
 */
#include "FloodPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr int kPollStepMs = 50;
constexpr int kLoginWaitMs = 10000;
// Name and password: the lines a client sends before the server confirms its login.
constexpr int kLoginLineCount = 2;

// Waits for fd to become readable, in short steps so that a stop is noticed.
bool waitReadable(int fd, const std::atomic<bool>& stop, int timeoutMs)
{
    // Polling in 50 ms steps means a 10000 ms wait is at most 200 polls, and a stop is noticed
    // within one step.
    for (int waitedMs = 0; waitedMs < timeoutMs && !stop; waitedMs += kPollStepMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollStepMs) > 0)
            return true;
    }
    return false;
}
} // namespace

FloodPeer::~FloodPeer()
{
    m_stop = true;
    m_wake.notify_all();
    // A blocking send to a program that stopped reading only returns once the
    // connection is shut down.
    if (const int fd = m_connFd; fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    // The join comes before the descriptors are closed, so the thread never uses a closed
    // descriptor.
    if (m_thread.joinable())
        m_thread.join();
    if (m_connFd >= 0)
        ::close(m_connFd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool FloodPeer::start(const QByteArray& address, quint16 port, const QByteArray& account)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // On failure the listening descriptor stays open, and the destructor closes it.
    if (::inet_pton(AF_INET, address.constData(), &addr.sin_addr) != 1)
        return false;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_listenFd, 4) != 0)
        return false;
    m_thread = std::thread(&FloodPeer::run, this, account);
    return true;
}

void FloodPeer::write(Source source)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(source));
    }
    m_wake.notify_all();
}

void FloodPeer::write(const QByteArray& bytes)
{
    // The bytes are handed out once, then an empty array ends the source; empty bytes end it at
    // once without a send.
    write([bytes, done = false]() mutable {
        if (done)
            return QByteArray();
        done = true;
        return bytes;
    });
}

void FloodPeer::closeAfterWrites()
{
    // Queued like any source, the shutdown runs only after every earlier source; SHUT_WR sends FIN
    // but leaves the reading side open.
    write([this] {
        ::shutdown(m_connFd, SHUT_WR);
        return QByteArray();
    });
}

bool FloodPeer::idle() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // m_writing is set under the same lock as the pop, so a source that has been taken but is not
    // finished keeps idle false.
    return m_queue.empty() && !m_writing;
}

bool FloodPeer::connectionOpen() const
{
    const int fd = m_connFd;
    if (fd < 0 || m_writeFailed)
        return false;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

bool FloodPeer::acceptAndLogIn(const QByteArray& account)
{
    if (!waitReadable(m_listenFd, m_stop, kLoginWaitMs))
        return false;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    m_connFd = fd;
    QByteArray received;
    char buffer[512];
    while (received.count("\r\n") < kLoginLineCount) {
        if (!waitReadable(fd, m_stop, kLoginWaitMs))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        received.append(buffer, n);
    }
    // The leading CR LF ends any partial line before the 2010 NAME and channel lines.
    return sendAll("\r\n2010 NAME " + account + "\r\n1007 CHANNEL \"Idle Lounge\"\r\n");
}

bool FloodPeer::sendAll(const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // No SIGPIPE: a program that closed its end must fail the test, not kill it.
        const ssize_t n = ::send(m_connFd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero or failed send sets m_writeFailed, which makes connectionOpen report false from
        // then on.
        if (n <= 0) {
            m_writeFailed = true;
            return false;
        }
        sent += n;
        m_bytesWritten += n;
    }
    return true;
}

void FloodPeer::run(QByteArray account)
{
    if (!acceptAndLogIn(account)) {
        m_writeFailed = true;
        return;
    }
    m_loggedIn = true;
    for (;;) {
        Source source;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Cleared before waiting, so idle turns true as soon as the queue has drained.
            m_writing = false;
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            source = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
        }
        for (QByteArray bytes = source(); !bytes.isEmpty() && !m_stop; bytes = source()) {
            // A failed send ends only this source; the loop still takes the next one.
            if (!sendAll(bytes))
                break;
        }
    }
}
