/*
 * Wraps a QTcpServer. Each accepted socket's index is its position in m_connections, and the
 * matching entry in m_received collects what it reads. The waits poll through QTest::qWaitFor,
 * which keeps the event loop running. The index accessors use at(), so an index with no connection
 * throws std::out_of_range.
 */
#include "LoopbackPeer.h"

#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

LoopbackPeer::LoopbackPeer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several sockets, so the loop drains all of them.
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            // The lambda captures the index and not a reference, because a later push_back may
            // reallocate m_received.
            const std::size_t index = m_connections.size();
            m_connections.push_back(s);
            m_received.emplace_back();
            connect(s, &QTcpSocket::readyRead, this, [this, s, index] { m_received[index] += s->readAll(); });
        }
    });
}

bool LoopbackPeer::listen(const QString& address, quint16 port)
{
    if (m_server.listen(QHostAddress(address), port))
        return true;
    // The failing QVERIFY shows only the call; the log then tells why.
    qWarning("LoopbackPeer: cannot listen on %s port %u: %s", qPrintable(address), unsigned(port),
             qPrintable(m_server.errorString()));
    return false;
}

bool LoopbackPeer::waitForConnections(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return connectionCount() >= count; }, timeoutMs);
}

bool LoopbackPeer::waitForBytes(int i, qsizetype n, int timeoutMs)
{
    // The count is checked first, so m_received[i] is never read before connection i exists.
    return QTest::qWaitFor([&] { return connectionCount() > i && m_received[i].size() >= n; }, timeoutMs);
}

QByteArray LoopbackPeer::received(int i) const
{
    return m_received.at(i);
}

bool LoopbackPeer::isOpen(int i) const
{
    return m_connections.at(i)->state() == QAbstractSocket::ConnectedState;
}

void LoopbackPeer::send(int i, const QByteArray& bytes)
{
    m_connections.at(i)->write(bytes);
    // flush hands the bytes to the system now, without waiting for the event loop.
    m_connections.at(i)->flush();
}

void LoopbackPeer::closeConnection(int i)
{
    // A graceful close: bytes not yet written are sent first, unlike resetConnection.
    m_connections.at(i)->disconnectFromHost();
}

void LoopbackPeer::resetConnection(int i)
{
    // Linger on with a zero timeout turns the close into a reset.
    const linger noLinger{1, 0};
    ::setsockopt(static_cast<int>(m_connections.at(i)->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                 sizeof(noLinger));
    // abort drops unsent data at once, and with the zero linger above the peer receives a reset.
    m_connections.at(i)->abort();
}
