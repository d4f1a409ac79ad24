/*
 * A Qt TCP server that counts completed logins and open connections. Each accepted socket gets its
 * own Login state, shared by its readyRead handler. A login is complete once two CR LFs have
 * arrived, across any number of reads. It then optionally sends a confirmation, counts the login
 * and emits loginReceived().
 */
#include "LoginServer.h"

#include <QTcpSocket>

#include <cstdio>

namespace {
// The name line and the password line.
constexpr int kLoginLineEnds = 2;
} // namespace

LoginServer::LoginServer(bool confirmLogins, QObject* parent) : QObject(parent), m_confirm(confirmLogins)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one signal can stand for several.
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            ++m_open;
            struct Login {
                QByteArray head; // kept until the login is complete
                bool complete = false;
            };
            // Shared so that the state lives as long as the handler that captures it.
            auto login = std::make_shared<Login>();
            connect(s, &QTcpSocket::readyRead, this, [this, s, login] {
                const QByteArray bytes = s->readAll();
                // After completion, reads go on only to empty the socket.
                if (login->complete)
                    return;
                login->head += bytes;
                // Counting over the accumulated head catches a line end split across two reads.
                if (login->head.count("\r\n") < kLoginLineEnds)
                    return;
                login->complete = true;
                login->head.clear();
                if (m_confirm)
                    s->write("\r\n2010 NAME bench\r\n");
                ++m_logins;
                emit loginReceived();
            });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                --m_open;
                // Deleted later because this runs inside the socket's own signal.
                s->deleteLater();
            });
        }
    });
}

bool LoginServer::listen(const QString& address, const char* benchmark)
{
    // Port 0 lets the kernel choose one.
    if (m_server.listen(QHostAddress(address), 0))
        return true;
    std::fprintf(stderr, "%s: cannot listen on %s: %s\n", benchmark, qPrintable(address),
                 qPrintable(m_server.errorString()));
    return false;
}

QString LoginServer::hostPort() const
{
    return m_server.serverAddress().toString() + ':' + QString::number(m_server.serverPort());
}
