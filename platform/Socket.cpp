#include "platform/Socket.h"

#include <QNetworkProxy>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

Socket::Socket(QObject* parent)
    : QObject(parent), m_connectTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(kConnectTimeoutMs);
    connect(m_connectTimer, &QTimer::timeout, this, &Socket::onConnectTimeout);
}

Socket::~Socket()
{
    dropQtSocket();
}

void Socket::setConnectTimeoutMs(int ms)
{
    m_connectTimer->setInterval(ms);
}

template <typename Fn> void Socket::post(Fn fn)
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
    // A fresh QTcpSocket per attempt: nothing from an abandoned attempt can reach
    // the new one.
    m_qt = new QTcpSocket;
    m_qt->setProxy(QNetworkProxy::NoProxy);
    m_qt->setReadBufferSize(kReadBufferBytes);
    connect(m_qt, &QAbstractSocket::stateChanged, this, &Socket::onQtStateChanged);
    connect(m_qt, &QAbstractSocket::connected, this, &Socket::onQtConnected);
    connect(m_qt, &QAbstractSocket::errorOccurred, this, &Socket::onQtError);
    connect(m_qt, &QAbstractSocket::disconnected, this, &Socket::onQtDisconnected);
    connect(m_qt, &QIODevice::readyRead, this, &Socket::raiseDataArrival);
    m_state = kResolvingHost;
    m_connectTimer->start();
    // Qt reports some failures (no route to an address literal) inside this call;
    // onQtError defers every failure, so the caller always sees it as a later event.
    m_qt->connectToHost(QString::fromUtf8(m_remoteHost), m_remotePort);
}

void Socket::Close()
{
    ++m_generation;
    dropQtSocket();
    m_state = kClosed;
}

void Socket::dropQtSocket()
{
    m_connectTimer->stop();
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

void Socket::onQtStateChanged()
{
    if (!m_qt || m_state == kConnected || m_state == kClosing || m_state == kError)
        return;
    switch (m_qt->state()) {
    case QAbstractSocket::HostLookupState:
        m_state = kResolvingHost;
        break;
    case QAbstractSocket::ConnectingState:
        m_state = kConnecting;
        break;
    default:
        break;
    }
}

void Socket::onQtConnected()
{
    if (m_state != kResolvingHost && m_state != kConnecting)
        return;
    m_connectTimer->stop();
    m_state = kConnected;
    applyKeepAlive();
    emit connected();
}

void Socket::onQtError()
{
    if (!m_qt || m_state == kClosing || m_state == kError)
        return;
    if (m_qt->error() == QAbstractSocket::RemoteHostClosedError && m_state == kConnected) {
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
    post([this] { emit closedByPeer(); });
}

void Socket::fail(const QString& description)
{
    m_connectTimer->stop();
    m_state = kError;
    post([this, description] { emit errorOccurred(description); });
}

void Socket::onConnectTimeout()
{
    if (m_state != kResolvingHost && m_state != kConnecting)
        return;
    // Qt's own bound is about a minute per address and the kernel's over two; stop
    // the attempt here so that it ends in a known time.
    ++m_generation;
    dropQtSocket();
    fail(QStringLiteral("Connection timed out"));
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
