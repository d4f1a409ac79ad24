#pragma once
// The running copy's end of its status socket: answers "status" with the copy's state
// (CopySnapshot) and "show-window" by bringing the window forward, when the copy has one.
// Only connections from a process of the same user are served (the peer's credentials,
// SO_PEERCRED); a request is one short line, a connection lives at most a bounded time,
// and only a few are served at once, so no client can make the copy hold memory or wait.
//
// The socket is made under a temporary name, closed to others and only then given its
// name, so that no client ever finds it open to others or not yet listening. It is
// removed when the server closes; a copy that ends without that leaves a socket that
// clients and the next server take for stale, since its process is gone.
#include <QObject>
#include <QString>

#include <functional>

class BotSessions;
class QLocalSocket;
class QSocketNotifier;

class ControlServer : public QObject {
    Q_OBJECT
public:
    using ShowWindowFn = std::function<void()>;

    // showWindow brings the window forward; a copy without a window passes none.
    ControlServer(QString configFile, const BotSessions& sessions, ShowWindowFn showWindow = {},
                  QObject* parent = nullptr);
    ~ControlServer() override;

    // Makes the socket in folder (created private when missing) and serves it. Empty on
    // success; else why not, in words that go into a sentence.
    QString listen(const QString& folder);
    // Stops serving and removes the socket.
    void close();
    QString socketPath() const { return m_path; }

    // The answer to one request line (without its line feed), as sent.
    QByteArray answer(const QByteArray& request);

private:
    void acceptConnections();
    void serve(int fd);
    void readRequest(QLocalSocket* socket);

    const QString m_configFile;
    const BotSessions& m_sessions;
    const ShowWindowFn m_showWindow;
    QString m_path;
    int m_listenFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_connections = 0;
};
