#include "output/ConsoleStream.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray droppedLinesLine(qint64 dropped)
{
    return "vexalone: " + QByteArray::number(dropped) + (dropped == 1 ? " line was" : " lines were") +
           " dropped: standard output was not being read.\n";
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}
} // namespace

ConsoleStream::ConsoleStream(int fd, QObject* parent) : QObject(parent)
{
    chooseMethod(fd);
}

ConsoleStream::~ConsoleStream()
{
    delete m_roomNotifier;
    if (m_privateFd >= 0)
        ::close(m_privateFd);
}

void ConsoleStream::chooseMethod(int fd)
{
    m_fd = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return;
    if (S_ISSOCK(info.st_mode)) {
        m_method = Method::SocketDontWait;
        return;
    }
    if (S_ISFIFO(info.st_mode) || (S_ISCHR(info.st_mode) && ::isatty(fd) == 1)) {
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
        // O_NOCTTY: a terminal opened anew must not become the controlling one.
        m_privateFd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_privateFd >= 0) {
            m_fd = m_privateFd;
            m_method = Method::PrivateNonBlocking;
        }
    }
}

qint64 ConsoleStream::writeSome(const char* data, qsizetype size)
{
    switch (m_method) {
    case Method::PrivateNonBlocking:
        return ::write(m_fd, data, size_t(size));
    case Method::SocketDontWait:
        return ::send(m_fd, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
    case Method::PollThenWrite:
        break;
    }
    pollfd ready{m_fd, POLLOUT, 0};
    if (const int count = ::poll(&ready, 1, 0); count <= 0) {
        if (count == 0)
            errno = EAGAIN;
        return -1;
    }
    // A pipe that poll() calls writable has room for PIPE_BUF bytes; more could wait.
    return ::write(m_fd, data, size_t(std::min<qsizetype>(size, PIPE_BUF)));
}

void ConsoleStream::writeLine(QByteArrayView line)
{
    // Once a line is dropped, all are until the reader has caught up: the count then
    // stands where the gap is, between whole lines.
    if (m_dropped > 0 || waitingBytes() + line.size() > kMaxWaitingBytes) {
        ++m_dropped;
        // A line too long for the buffer on its own: the count goes out in its place.
        if (waitingBytes() == 0)
            writeWaiting();
        return;
    }
    m_waiting.append(line);
    // Behind lines that wait it would only be refused.
    if (waitingBytes() == line.size())
        writeWaiting();
}

void ConsoleStream::writeWaiting()
{
    for (;;) {
        if (waitingBytes() == 0) {
            if (m_dropped == 0)
                break;
            // The reader has caught up.
            m_waiting = droppedLinesLine(m_dropped);
            m_written = 0;
            m_dropped = 0;
        }
        const qint64 written = writeSome(m_waiting.constData() + m_written, waitingBytes());
        if (written > 0) {
            m_written += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && wouldBlock(errno)) {
            waitForRoom();
            return;
        }
        // The reader has gone, or the output failed: nothing that waits can go out.
        m_dropped = 0;
        break;
    }
    m_waiting.clear();
    m_written = 0;
    if (m_roomNotifier)
        m_roomNotifier->setEnabled(false);
}

void ConsoleStream::waitForRoom()
{
    if (m_written > m_waiting.size() / 2) {
        m_waiting.remove(0, m_written);
        m_written = 0;
    }
    if (!m_roomNotifier) {
        m_roomNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        connect(m_roomNotifier, &QSocketNotifier::activated, this, &ConsoleStream::writeWaiting);
    }
    m_roomNotifier->setEnabled(true);
}
