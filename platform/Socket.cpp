#include "platform/Socket.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
void lookUpWithTheSystem(const QString& host, QObject* context, std::function<void(const QHostInfo&)> done)
{
    QHostInfo::lookupHost(host, context, std::move(done));
}
} // namespace

Socket::Socket(QObject* parent) : QObject(parent), m_resolver(lookUpWithTheSystem), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &Socket::onTimeout);
}

Socket::~Socket()
{
    dropQtSocket();
}

void Socket::setConnectTimeoutMs(int ms)
{
    m_connectTimeoutMs = ms;
}

template <typename Fn>
void Socket::post(Fn fn)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn] {
            if (generation == m_generation)
                fn();
        },
        Qt::QueuedConnection);
}

void Socket::Connect()
{
    dropQtSocket();
    ++m_generation;
    m_pendingEvent = PendingEvent::kNone;
    m_addresses.clear();
    m_nextAddress = 0;
    m_lastError.clear();
    // A numeric address is used as it is: the toolkit's look-up would make a reverse
    // DNS query for it, which costs time before every attempt (seconds with a resolver
    // that does not answer) and gives nothing the connect needs.
    const QHostAddress literal(QString::fromUtf8(m_remoteHost));
    if (!literal.isNull()) {
        m_addresses = {literal};
        connectToNextAddress();
        return;
    }
    m_state = kResolvingHost;
    m_timeout->start(kLookupTimeoutMs);
    // The result of an abandoned look-up finds a newer generation and is dropped.
    const quint64 generation = m_generation;
    m_resolver(QString::fromUtf8(m_remoteHost), this, [this, generation](const QHostInfo& info) {
        if (generation == m_generation && m_state == kResolvingHost)
            onResolved(info);
    });
}

void Socket::onResolved(const QHostInfo& info)
{
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        // One wording for every failed look-up (no such name, no name server, an
        // empty name), as the toolkit's own connect gives it.
        fail(QStringLiteral("Host not found"));
        return;
    }
    m_addresses = info.addresses();
    m_nextAddress = 0;
    connectToNextAddress();
}

void Socket::connectToNextAddress()
{
    dropQtSocket();
    if (m_nextAddress >= m_addresses.size()) {
        fail(m_lastError);
        return;
    }
    const QHostAddress address = m_addresses.at(m_nextAddress++);
    // A fresh QTcpSocket per address: nothing from an abandoned one can reach the
    // next.
    m_qt = new QTcpSocket;
    m_qt->setProxy(QNetworkProxy::NoProxy);
    m_qt->setReadBufferSize(kReadBufferBytes);
    connect(m_qt, &QAbstractSocket::connected, this, &Socket::onQtConnected);
    connect(m_qt, &QAbstractSocket::errorOccurred, this, &Socket::onQtError);
    connect(m_qt, &QAbstractSocket::disconnected, this, &Socket::onQtDisconnected);
    connect(m_qt, &QIODevice::readyRead, this, &Socket::raiseDataArrival);
    m_state = kConnecting;
    m_timeout->start(m_connectTimeoutMs);
    // Qt reports some failures (no route to the address) inside this call; onQtError
    // moves on from the event loop, so the caller always sees them as later events.
    m_qt->connectToHost(address, m_remotePort);
}

void Socket::Close()
{
    ++m_generation;
    dropQtSocket();
    m_pendingEvent = PendingEvent::kNone;
    m_state = kClosed;
}

void Socket::dropQtSocket()
{
    m_timeout->stop();
    m_dataArrivalQueued = false;
    if (!m_qt)
        return;
    QTcpSocket* qt = m_qt;
    m_qt = nullptr;
    // abort() and the destructor emit signals synchronously; a close made by the
    // program must raise nothing.
    disconnect(qt, nullptr, this, nullptr);
    {
        const QSignalBlocker blocker(qt);
        qt->abort();
    }
    // Close() may run inside one of this socket's own signals (a data handler that
    // closes), so it is deleted from the event loop.
    qt->deleteLater();
}

void Socket::SendData(const QByteArray& bytes)
{
    if (m_state == kConnected && m_qt)
        m_qt->write(bytes);
}

QByteArray Socket::GetData()
{
    return m_qt ? m_qt->readAll() : QByteArray();
}

QByteArray Socket::GetData(qint64 maxBytes)
{
    return m_qt ? m_qt->read(maxBytes) : QByteArray();
}

void Socket::raiseDataArrival()
{
    m_dataArrivalQueued = false;
    if (m_state != kConnected || !m_qt || m_qt->bytesAvailable() == 0)
        return;
    emit dataArrived();
    // The toolkit signals new bytes only; what the handler left unread (it may have
    // closed the socket meanwhile) is announced again from the event loop.
    if (m_state == kConnected && m_qt && m_qt->bytesAvailable() > 0 && !m_dataArrivalQueued) {
        m_dataArrivalQueued = true;
        post([this] { raiseDataArrival(); });
    }
}

void Socket::onQtConnected()
{
    if (m_state != kConnecting)
        return;
    m_timeout->stop();
    m_state = kConnected;
    applyKeepAlive();
    emit connected();
}

void Socket::onQtError()
{
    if (!m_qt || m_state == kClosing || m_state == kError)
        return;
    if (m_state == kConnecting) {
        // This address failed: the next one is tried, and the last failure is the
        // one reported when none is left.
        m_lastError = m_qt->errorString();
        dropQtSocket();
        post([this] { connectToNextAddress(); });
        return;
    }
    if (m_qt->error() == QAbstractSocket::RemoteHostClosedError) {
        finishWithClose();
        return;
    }
    fail(m_qt->errorString());
}

void Socket::onQtDisconnected()
{
    // Normally errorOccurred(RemoteHostClosedError) comes first and this is a no-op.
    if (m_state == kConnected)
        finishWithClose();
}

void Socket::finishWithClose()
{
    m_state = kClosing;
    raiseLater(PendingEvent::kClosedByPeer, QString());
}

void Socket::fail(const QString& description)
{
    m_timeout->stop();
    m_state = kError;
    raiseLater(PendingEvent::kError, description);
}

void Socket::raiseLater(PendingEvent event, const QString& description)
{
    m_pendingEvent = event;
    m_pendingDescription = description;
    post([this] { deliverPendingEvent(); });
}

void Socket::deliverPendingEvent()
{
    const PendingEvent event = std::exchange(m_pendingEvent, PendingEvent::kNone);
    switch (event) {
    case PendingEvent::kClosedByPeer:
        emit closedByPeer();
        break;
    case PendingEvent::kError:
        emit errorOccurred(std::exchange(m_pendingDescription, QString()));
        break;
    case PendingEvent::kNone:
        break;
    }
}

void Socket::onTimeout()
{
    if (m_state == kResolvingHost) {
        // The late result finds a newer generation and is dropped.
        ++m_generation;
        fail(QStringLiteral("Host lookup timed out"));
        return;
    }
    if (m_state != kConnecting)
        return;
    // Qt's own bound is about a minute per address and the kernel's over two; this
    // address is given up here so that the next one is tried in a known time.
    m_lastError = QStringLiteral("Connection timed out");
    connectToNextAddress();
}

void Socket::applyKeepAlive()
{
    m_qt->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(m_qt->socketDescriptor());
    if (fd < 0)
        return;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &m_keepAlive.idleS, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &m_keepAlive.intervalS, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &m_keepAlive.probes, sizeof(int));
    // Data that the peer never acknowledges fails in the same time as silence does.
    const unsigned int userTimeoutMs =
        static_cast<unsigned int>(m_keepAlive.idleS + m_keepAlive.intervalS * m_keepAlive.probes) * 1000u;
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof(userTimeoutMs));
}
