/*
 * Opens a listening socket with a backlog of 0, then starts non-blocking connects that nobody
 * accepts, which keeps its accept queue full. listen() returns an empty string, or the failing
 * step and its strerror text. The destructor closes the fillers first and then the listener.
 */
#include "HungListener.h"

#include <QHostAddress>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// With a backlog of 0 the queue holds one connection; a second makes sure.
constexpr int kFillerConnections = 2;
// Lets the kernel queue the fillers' handshakes before the test connects.
constexpr int kQueueSettleMs = 100;
} // namespace

HungListener::~HungListener()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

QString HungListener::listen(const QString& ipv4Address, quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // QHostAddress turns the dotted text into a host-order number, and htonl puts it in network
    // order.
    address.sin_addr.s_addr = htonl(QHostAddress(ipv4Address).toIPv4Address());
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0)
        return QStringLiteral("listen on %1: %2").arg(ipv4Address, QString::fromLocal8Bit(std::strerror(errno)));
    for (int i = 0; i < kFillerConnections; ++i) {
        // Non-blocking, so that connect returns at once even when the queue is already full.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return QStringLiteral("filler socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address); // completes or hangs: either fills
        m_fillers.push_back(fd);
    }
    QTest::qWait(kQueueSettleMs);
    return QString();
}
