#pragma once
// A chat server for the benchmarks: listens on one loopback address, notes each
// connection that has sent its login (the name and password lines), and can
// confirm the login with a 2010 NAME line so that the program keeps the
// connection. Everything else it receives is read and dropped.
#include <QObject>
#include <QString>
#include <QTcpServer>

class LoginServer : public QObject {
    Q_OBJECT
public:
    explicit LoginServer(bool confirmLogins, QObject* parent = nullptr);

    // On a port the kernel picks, so that no other program's port is in the way. On
    // failure, says so on standard error in the name of the benchmark.
    bool listen(const QString& address, const char* benchmark);
    // ADDRESS:PORT, as Config.ini's Server takes it.
    QString hostPort() const;
    int loginCount() const { return m_logins; }
    int openConnections() const { return m_open; }
    void resetCounts() { m_logins = 0; }

signals:
    void loginReceived();

private:
    QTcpServer m_server;
    const bool m_confirm;
    int m_logins = 0;
    int m_open = 0;
};
