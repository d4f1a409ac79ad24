#pragma once

// A local chat server that speaks the text chat protocol on TCP as a real server of
// it does (login dialogue, default channel "Chat", channels, talk, emotes, whispers,
// flood quota), for the tests and the demo. It listens only on the address it is
// given. Accounts are given at start. Besides the protocol it offers what tests need:
// signals that report what clients did, and controls that inject faults (closes,
// resets, an admin close, a shutdown, refusing connections, raw bytes, split writes,
// a silent mode). Single-threaded: use it from the thread that owns it.
// Names, channels and texts are bytes, passed on as they came, never transcoded;
// account names match without regard to ASCII case.
#include "ChannelRegistry.h"
#include "ChatClient.h"
#include "FloodQuota.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class ChatServer : public QObject {
    Q_OBJECT

public:
    enum class LoginFailure { UnknownAccount, WrongPassword, AlreadyLoggedIn };
    Q_ENUM(LoginFailure)

    static constexpr quint16 kDefaultPort = 6112;
    static constexpr int kShutdownNoticeMs = 3000;
    static constexpr int kKeptReceivedBytes = 64 * 1024;
    static constexpr int kKeptConnections = 256;
    static constexpr int kMaxConnections = 256;

    explicit ChatServer(QObject* parent = nullptr);
    ~ChatServer() override;

    // --- Set-up
    void addAccount(const QByteArray& name, const QByteArray& password);
    void setServerName(const QByteArray& name); // in the welcome lines
    // For new and open connections. FloodLimits::disabled() turns the quota off.
    void setFloodLimits(const FloodLimits& limits);
    // For new connections: a connection not logged in after this is closed; 0 never.
    void setLoginTimeoutMs(int ms);
    bool listen(const QHostAddress& address, quint16 port = kDefaultPort);
    bool isListening() const { return m_listener.isListening(); }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; } // the bound port, also after listen(..., 0)
    QString errorString() const { return m_listener.errorString(); }

    // --- Observation
    int connectionCount() const;                      // open connections
    QList<int> connectionIds() const;                 // open connections, oldest first
    int latestConnectionId() const;                   // the newest open connection, or -1
    int connectionIdOf(const QByteArray& name) const; // a logged-in account's, or -1
    // The first kKeptReceivedBytes a connection sent, also after it closed (for
    // the last kKeptConnections connections).
    QByteArray receivedBytes(int connectionId) const;
    QByteArrayList loggedInNames() const;
    QByteArray channelOf(const QByteArray& name) const; // empty when not logged in

    // --- Fault controls. Name "*" or the *All variants act on every connection,
    // logged in or not. Each returns false when no connection matched.
    bool closeClient(const QByteArray& name);      // plain close (FIN)
    bool resetClient(const QByteArray& name);      // RST
    bool adminCloseClient(const QByteArray& name); // 1018 INFO "Connection closed by admin." then close
    void closeAllClients() { closeClient("*"); }
    void resetAllClients() { resetClient("*"); }
    void adminCloseAllClients() { adminCloseClient("*"); }
    // Tells every logged-in client that the server will shut down in 3 seconds (the
    // real server's notice, whatever the delay), and after delayMs closes every
    // connection and stops listening; then emits shutDownFinished().
    void shutDown(int delayMs = kShutdownNoticeMs);
    void stopAccepting(); // closes the listening socket: new connections are refused
    bool resumeAccepting();
    bool sendRaw(const QByteArray& name, const QByteArray& bytes);
    bool sendRawToLatest(const QByteArray& bytes);
    // For new and open connections: each unit written in pieces, with pauses.
    void setWriteSplit(const WriteSplit& split);
    // For new connections: accept, record, never answer and never time out.
    void setSilent(bool silent);

signals:
    void clientConnected(int connectionId, const QString& peer);
    void bytesReceived(int connectionId, const QByteArray& bytes); // everything, as read
    // Every line read at the Username prompt, as typed, whatever comes of it: a test sees
    // what a client's lines were taken for. Not logged by the executable, as a client out of
    // step may type its password there.
    void nameReceived(int connectionId, const QByteArray& name);
    void clientLoggedIn(const QByteArray& name);
    // name: the account's name when the typed name is one, else empty (a mistyped
    // line might be a password, so it is never handed on).
    void clientLoginFailed(const QByteArray& name, ChatServer::LoginFailure reason);
    // Every line of a logged-in client, before the flood quota judges it.
    void lineReceived(const QByteArray& name, const QByteArray& line);
    void channelJoined(const QByteArray& name, const QByteArray& channel);
    void talkSent(const QByteArray& name, const QByteArray& text);
    void emoteSent(const QByteArray& name, const QByteArray& text);
    // name is empty when the connection never logged in.
    void clientDisconnected(int connectionId, const QByteArray& name);
    void shutDownFinished();

private:
    void acceptConnections();
    void judgeLogin(ChatClient* client, const QByteArray& name, const QByteArray& password);
    void handleChatLine(ChatClient* client, const QByteArray& line);
    void forgetClient(ChatClient* client);
    void recordReceived(int connectionId, const QByteArray& bytes);

    // Chat (ChatServerCommands.cpp)
    void enterChannel(ChatClient* client, const QByteArray& channel);
    void leaveChannel(ChatClient* client);
    void talk(ChatClient* client, const QByteArray& text);
    void handleCommand(ChatClient* client, const QByteArray& line);
    void emote(ChatClient* client, const QByteArray& text);
    void whisper(ChatClient* client, const QByteArray& arguments);
    void sendWelcome(ChatClient* client);
    void sendHelp(ChatClient* client);

    ChatClient* findLoggedIn(const QByteArray& name) const;
    QList<ChatClient*> matching(const QByteArray& name) const;
    QList<ChatClient*> channelMembers(const QByteArray& channel) const;
    ChatClient::Options newClientOptions() const;

    static QByteArray keyOf(const QByteArray& name) { return name.toLower(); }

    struct AccountEntry {
        QByteArray name;
        QByteArray password;
    };

    QTcpServer m_listener;
    QHostAddress m_address;
    quint16 m_port = 0;
    QByteArray m_serverName = "Local Chat Server";
    FloodLimits m_flood;
    int m_loginTimeoutMs = 120000;
    WriteSplit m_split;
    bool m_silent = false;
    int m_nextId = 1;

    QHash<QByteArray, AccountEntry> m_accounts; // by keyOf(name)
    QMap<int, ChatClient*> m_clients;           // open connections by id
    QHash<QByteArray, ChatClient*> m_loggedIn;  // by keyOf(account)
    QMap<int, QByteArray> m_received;           // by connection id
    ChannelRegistry m_channels;
};
