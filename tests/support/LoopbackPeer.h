#pragma once
// A scripted TCP peer for socket tests: listens on one loopback address, records
// every byte each connection sends, and lets a test write to, close or reset the
// newest connection. Every wait is bounded.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <vector>

class QTcpSocket;

class LoopbackPeer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackPeer(QObject* parent = nullptr);

    // Port 0: a free port, which port() then gives. False when it cannot listen;
    // errorString() and the test log then say why.
    bool listen(const QString& address, quint16 port);
    // Why listen() failed, in the system's words.
    QString errorString() const { return m_server.errorString(); }
    // The port listened on, also after listen(address, 0).
    quint16 port() const { return m_server.serverPort(); }
    void stopListening() { m_server.close(); }

    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // Waits until the given number of connections have been accepted.
    bool waitForConnections(int count, int timeoutMs = 5000);
    // Waits until connection i has sent at least n bytes.
    bool waitForBytes(int i, qsizetype n, int timeoutMs = 5000);
    QByteArray received(int i) const;
    bool isOpen(int i) const;

    void send(int i, const QByteArray& bytes);
    void closeConnection(int i);
    void resetConnection(int i);

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_connections;
    std::vector<QByteArray> m_received;
};
