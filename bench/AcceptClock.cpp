/*
 * Times loopback connections on CLOCK_MONOTONIC from a thread of its own, and keeps for each the
 * kernel's receive stamp of its first bytes. listen() binds a random 127.x.y.z address and then
 * starts serve(), which polls the eventfd, the listener and every open socket. acceptPending()
 * books each new connection under m_mutex, and readFrom() later fills in its first-bytes stamp.
 * reset() bumps the generation so that sockets from an earlier round are still drained but no
 * longer written into m_connections. The destructor sets m_stopping and writes to the eventfd so
 * that poll() returns and the thread exits before the descriptors close.
 */
#include "AcceptClock.h"

#include "MonotonicClock.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Each failed bind is retried on a fresh random address; errno of the last failure is the one
// reported.
constexpr int kAddressAttempts = 8;
// A longer input is drained over several wake-ups, since poll() reports POLLIN again while bytes
// remain.
constexpr int kReadBytes = 4096;
// A bracket of the two clocks wider than this was interrupted; it is read again.
constexpr qint64 kClockBracketLimitNs = 20000;
constexpr int kClockBracketAttempts = 5;

// The kernel stamps received packets on CLOCK_REALTIME. The offset to CLOCK_MONOTONIC is
// read just after the stamp: the two clocks do not drift apart measurably within a run.
qint64 realtimeToMonotonicNs(qint64 realtimeNs)
{
    // A negative best means that no bracket has been measured yet.
    qint64 best = -1, offset = 0;
    for (int i = 0; i < kClockBracketAttempts; ++i) {
        timespec real;
        const qint64 before = monotonicNs();
        clock_gettime(CLOCK_REALTIME, &real);
        const qint64 after = monotonicNs();
        // The narrowest bracket wins, and its midpoint is taken as the moment CLOCK_REALTIME was
        // read. For example, before=1000, after=1600 and real=5000 give offset=3700, so a stamp at
        // 9000 maps to 5300.
        if (best < 0 || after - before < best) {
            best = after - before;
            offset = toNs(real) - (before + after) / 2;
        }
        if (best <= kClockBracketLimitNs)
            break;
    }
    // When every attempt exceeds the limit, the narrowest bracket seen is used anyway.
    return realtimeNs - offset;
}

void enableReceiveStamps(int fd)
{
    const int on = 1;
    // The result is not checked; a socket that gets no stamps ends up with stampMissing set in
    // readFrom().
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}
} // namespace

AcceptClock::AcceptClock() = default;

AcceptClock::~AcceptClock()
{
    // Only listen() starts the thread, so a clock whose listen() was never called or failed early
    // just closes its descriptors.
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex because serve() reads it under the same mutex after the eventfd
            // wakes it.
            m_stopping = true;
        }
        const quint64 one = 1;
        if (write(m_wakeFd, &one, sizeof one) != sizeof one)
            std::perror("AcceptClock: eventfd");
        m_thread.join();
    }
    if (m_listenFd >= 0)
        close(m_listenFd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

bool AcceptClock::listen(const char* benchmark)
{
    // If only one of the two succeeds, the destructor still closes it, since both fields are set
    // here.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_wakeFd < 0 || m_listenFd < 0) {
        std::fprintf(stderr, "%s: cannot make a listening socket: %s\n", benchmark, std::strerror(errno));
        return false;
    }
    // Packets are stamped on arrival only while some socket asks for stamps: asking on
    // the listener makes sure that a login arriving before its accept is stamped too.
    enableReceiveStamps(m_listenFd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    int error = 0;
    for (int attempt = 0; attempt < kAddressAttempts; ++attempt) {
        QRandomGenerator& random = *QRandomGenerator::global();
        // Builds 127, then 1..254, then 0..255, then 1..254 (bounded() excludes its upper end),
        // for example 127.37.0.200.
        const quint32 host = (127u << 24) | (random.bounded(1u, 255u) << 16) | (random.bounded(0u, 256u) << 8) |
                             random.bounded(1u, 255u);
        address.sin_addr.s_addr = htonl(host);
        // Port 0 lets the kernel choose; getsockname() below reads the chosen port back.
        address.sin_port = 0;
        if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            error = 0;
            break;
        }
        error = errno;
    }
    socklen_t length = sizeof address;
    // Short-circuit: after a failed bind, neither listen nor getsockname runs, and the saved bind
    // error is printed instead of errno.
    if (error != 0 || ::listen(m_listenFd, SOMAXCONN) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "%s: cannot listen on a loopback address: %s\n", benchmark,
                     std::strerror(error ? error : errno));
        return false;
    }
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    m_address = QString::fromLatin1(text);
    m_port = ntohs(address.sin_port);
    // The thread starts only after both descriptors and the address exist, since serve() uses them
    // without the mutex.
    m_thread = std::thread([this] { serve(); });
    // The thread sleeps in poll() but for a few microseconds per connection, so the
    // lowest real-time priority takes nothing from the rest of the machine.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    m_realtime = pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &priority) == 0;
    return true;
}

void AcceptClock::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Open sockets keep their old generation, so readFrom() never indexes the vector that is
    // cleared here.
    ++m_generation;
    m_connections.clear();
}

std::vector<AcceptClock::Connection> AcceptClock::waitFor(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // On timeout, the predicate's result is ignored and whatever is booked so far is returned as a
    // copy.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, count] {
        int withBytes = 0;
        for (const Connection& c : m_connections)
            withBytes += c.firstBytesNs >= 0 || c.stampMissing;
        return withBytes >= count;
    });
    return m_connections;
}

void AcceptClock::serve()
{
    std::vector<Open> open;
    std::vector<pollfd> polled;
    for (;;) {
        // Index 0 is the eventfd, 1 is the listener and 2+i is open[i]; the list is rebuilt each
        // pass because open changes.
        polled.assign({{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}});
        for (const Open& o : open)
            polled.push_back({o.fd, POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("AcceptClock: poll");
            break;
        }
        // Read first thing after waking: this is the moment the benchmark reports.
        const qint64 wokeNs = monotonicNs();
        if (polled[0].revents) {
            quint64 count;
            // The eventfd is non-blocking, so a counter that is already zero gives EAGAIN rather
            // than a stall.
            if (read(m_wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
                std::perror("AcceptClock: eventfd");
            std::lock_guard<std::mutex> lock(m_mutex);
            // Leaving the loop closes every socket still open below.
            if (m_stopping)
                break;
        }
        if (polled[1].revents)
            acceptPending(wokeNs, open);
        // polled[2 + i] belongs to open[i] as it was before acceptPending added to it.
        std::vector<Open> kept;
        for (std::size_t i = 0; i < open.size(); ++i) {
            // Sockets accepted in this pass have no poll entry yet and are kept; a false return
            // (peer closed or error) closes and drops the socket.
            if (i + 2 < polled.size() && polled[i + 2].revents && !readFrom(open[i])) {
                close(open[i].fd);
                continue;
            }
            kept.push_back(open[i]);
        }
        open.swap(kept);
    }
    for (const Open& o : open)
        close(o.fd);
}

void AcceptClock::acceptPending(qint64 wokeNs, std::vector<Open>& open)
{
    // Every connection taken here was queued by the time of the wake-up.
    for (;;) {
        // The listener is non-blocking, so an empty queue (EAGAIN) or any error ends the loop.
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        enableReceiveStamps(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        Connection connection;
        // Every connection accepted in one wake-up shares the same acceptNs.
        connection.acceptNs = wokeNs;
        m_connections.push_back(connection);
        // The index is that of the entry just pushed, valid only while m_generation stays the
        // same.
        open.push_back({fd, m_generation, m_connections.size() - 1, false});
        m_changed.notify_all();
    }
}

bool AcceptClock::readFrom(Open& open)
{
    char bytes[kReadBytes];
    // Aligned so that the CMSG macros can read the header in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec buffer{bytes, sizeof bytes};
    msghdr message{};
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(open.fd, &message, 0);
    // n == 0 is the peer's close; an error other than EAGAIN or EINTR also drops the connection.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    // Only the first successful read is examined; later bytes are read and dropped.
    if (n < 0 || open.bytesSeen)
        return true;
    open.bytesSeen = true;
    qint64 stampNs = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            // The offset is read now, at read time, not when the bytes arrived; this relies on the
            // two clocks not drifting within a run.
            stampNs = realtimeToMonotonicNs(toNs(stamp));
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The connection belongs to a round before reset(), so its bytes are not booked.
    if (open.generation != m_generation)
        return true;
    Connection& connection = m_connections[open.index];
    connection.firstBytesNs = stampNs;
    // A read without a stamp still counts in waitFor(), so it does not wait out the timeout.
    connection.stampMissing = stampNs < 0;
    m_changed.notify_all();
    return true;
}
