/*
 * Runs the server. acceptConnections wraps each new socket in a ChatClient, keeps it in m_clients
 * under a rising id and connects its signals, so that login lines reach judgeLogin, chat lines
 * reach handleChatLine and a close reaches forgetClient. m_accounts, m_loggedIn and the channel
 * registry are all keyed by lower-cased names. A client enters m_loggedIn at login and leaves it,
 * together with its channel, in forgetClient; until its posted closed() arrives, a Closed client
 * stays in m_clients, so counts and matches skip Closed clients.
 */
#include "ChatServer.h"

#include "ChatLines.h"

#include <QTcpSocket>
#include <QTimer>

#include <optional>

ChatServer::ChatServer(QObject* parent) : QObject(parent)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &ChatServer::acceptConnections);
}

ChatServer::~ChatServer()
{
    // The clients are taken out and cut off from this object before they are deleted, so none of
    // their signals reach a server that is being destroyed.
    const QList<ChatClient*> clients = m_clients.values();
    m_clients.clear();
    for (ChatClient* client : clients) {
        client->disconnect(this);
        delete client;
    }
}

void ChatServer::addAccount(const QByteArray& name, const QByteArray& password)
{
    // A second account whose name differs only in case replaces the first.
    m_accounts.insert(keyOf(name), {name, password});
}

void ChatServer::setServerName(const QByteArray& name)
{
    m_serverName = name;
}

void ChatServer::setFloodLimits(const FloodLimits& limits)
{
    m_flood = limits;
    for (ChatClient* client : std::as_const(m_clients))
        client->setFloodLimits(limits);
}

void ChatServer::setLoginTimeoutMs(int ms)
{
    m_loginTimeoutMs = ms;
}

bool ChatServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_listener.listen(address, port))
        return false;
    m_address = address;
    // serverPort gives the bound port, so after listen(..., 0) resumeAccepting binds that same
    // port again.
    m_port = m_listener.serverPort();
    return true;
}

void ChatServer::stopAccepting()
{
    m_listener.close();
}

bool ChatServer::resumeAccepting()
{
    if (m_listener.isListening())
        return true;
    return m_listener.listen(m_address, m_port);
}

void ChatServer::setWriteSplit(const WriteSplit& split)
{
    m_split = split;
    for (ChatClient* client : std::as_const(m_clients))
        client->setWriteSplit(split);
}

void ChatServer::setSilent(bool silent)
{
    m_silent = silent;
}

ChatClient::Options ChatServer::newClientOptions() const
{
    ChatClient::Options options;
    options.greeting = {
        "Connected to " + m_serverName + '.',
        "Enter your account name and password.",
        "",
    };
    options.flood = m_flood;
    options.loginTimeoutMs = m_loginTimeoutMs;
    options.silent = m_silent;
    options.split = m_split;
    return options;
}

void ChatServer::acceptConnections()
{
    while (m_listener.hasPendingConnections()) {
        QTcpSocket* socket = m_listener.nextPendingConnection();
        // Connections over the limit are accepted and reset at once; Closed clients still waiting
        // to be forgotten do not count toward it.
        if (connectionCount() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Ids start at 1 and only grow, so no id is reused and a higher id is always a newer
        // connection.
        const int id = m_nextId++;
        auto* client = new ChatClient(id, socket, newClientOptions(), this);
        m_clients.insert(id, client);
        connect(client, &ChatClient::bytesReceived, this, [this, id](const QByteArray& bytes) {
            recordReceived(id, bytes);
            emit bytesReceived(id, bytes);
        });
        connect(client, &ChatClient::nameReceived, this,
                [this, id](const QByteArray& name) { emit nameReceived(id, name); });
        connect(
            client, &ChatClient::loginRequested, this,
            [this, client](const QByteArray& name, const QByteArray& password) { judgeLogin(client, name, password); });
        connect(client, &ChatClient::lineReceived, this,
                [this, client](const QByteArray& line) { handleChatLine(client, line); });
        connect(client, &ChatClient::closed, this, [this, client] { forgetClient(client); });
        emit clientConnected(id, client->peer());
    }
}

void ChatServer::recordReceived(int connectionId, const QByteArray& bytes)
{
    QByteArray& kept = m_received[connectionId];
    // Each connection keeps at most kKeptReceivedBytes: with 65530 bytes kept, a 10-byte read adds
    // only 6.
    if (kept.size() < kKeptReceivedBytes)
        kept.append(bytes.left(kKeptReceivedBytes - kept.size()));
    // The map is ordered by id, so erasing from the front drops the oldest connections' records
    // first.
    while (m_received.size() > kKeptConnections)
        m_received.erase(m_received.begin());
}

void ChatServer::judgeLogin(ChatClient* client, const QByteArray& name, const QByteArray& password)
{
    const QByteArray key = keyOf(name);
    const auto account = m_accounts.constFind(key);
    std::optional<LoginFailure> failure;
    // The checks run in this order, so a known name with a wrong password reports WrongPassword
    // even when the account is logged in elsewhere.
    if (account == m_accounts.constEnd())
        failure = LoginFailure::UnknownAccount;
    else if (account->password != password)
        failure = LoginFailure::WrongPassword;
    else if (m_loggedIn.contains(key))
        failure = LoginFailure::AlreadyLoggedIn; // the first connection is left alone
    if (failure) {
        client->rejectLogin();
        // account is dereferenced only when the name is known; an unknown name reports an empty
        // name.
        emit clientLoginFailed(*failure == LoginFailure::UnknownAccount ? QByteArray() : account->name, *failure);
        return;
    }

    // The account counts as taken from here on, before any line of the welcome is sent.
    m_loggedIn.insert(key, client);
    client->acceptLogin(account->name);
    client->send(ChatLines::name(account->name));
    emit clientLoggedIn(account->name);
    // A slot of clientLoggedIn, or a send over the output limit, can end the login; the channel
    // and the welcome are then skipped.
    if (!client->isLoggedIn())
        return;
    enterChannel(client, "Chat");
    if (!client->isLoggedIn())
        return;
    sendWelcome(client);
}

void ChatServer::handleChatLine(ChatClient* client, const QByteArray& line)
{
    emit lineReceived(client->account(), line);
    // A slot of lineReceived may have closed the client, hence the isLoggedIn check before the
    // quota.
    if (!client->isLoggedIn() || !client->admitLine(line))
        return;
    // Lines that start with '/' are commands; every other line is talk in the client's channel.
    if (line.startsWith('/'))
        handleCommand(client, line);
    else
        talk(client, line);
}

void ChatServer::forgetClient(ChatClient* client)
{
    const int id = client->id();
    // A client that is no longer in the map under its id has already been forgotten, so a repeated
    // closed() does nothing.
    if (m_clients.value(id) != client)
        return;
    m_clients.remove(id);
    const QByteArray name = client->account();
    if (!name.isEmpty()) {
        // The login entry is removed only when it belongs to this client.
        if (m_loggedIn.value(keyOf(name)) == client)
            m_loggedIn.remove(keyOf(name));
        leaveChannel(client);
    }
    // deleteLater is used because this runs from a slot of the client's own signal.
    client->deleteLater();
    emit clientDisconnected(id, name);
}

int ChatServer::connectionCount() const
{
    return int(connectionIds().size());
}

QList<int> ChatServer::connectionIds() const
{
    QList<int> ids;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it.value()->state() != ChatClient::State::Closed)
            ids.append(it.key());
    }
    return ids;
}

int ChatServer::latestConnectionId() const
{
    const QList<int> ids = connectionIds();
    // QMap keeps ids in ascending order, so the last open id is the newest connection.
    return ids.isEmpty() ? -1 : ids.last();
}

int ChatServer::connectionIdOf(const QByteArray& name) const
{
    const ChatClient* client = findLoggedIn(name);
    return client ? client->id() : -1;
}

QByteArray ChatServer::receivedBytes(int connectionId) const
{
    return m_received.value(connectionId);
}

QByteArrayList ChatServer::loggedInNames() const
{
    QByteArrayList names;
    for (const ChatClient* client : std::as_const(m_clients)) {
        if (client->isLoggedIn())
            names.append(client->account());
    }
    return names;
}

QByteArray ChatServer::channelOf(const QByteArray& name) const
{
    const ChatClient* client = findLoggedIn(name);
    return client ? m_channels.channelOf(client->id()) : QByteArray();
}

ChatClient* ChatServer::findLoggedIn(const QByteArray& name) const
{
    ChatClient* client = m_loggedIn.value(keyOf(name));
    // An entry whose client is closing or closed does not count as logged in.
    return client && client->isLoggedIn() ? client : nullptr;
}

QList<ChatClient*> ChatServer::matching(const QByteArray& name) const
{
    QList<ChatClient*> clients;
    // "*" matches every connection that is not Closed, logged in or not and including ones still
    // closing; any other name matches at most one logged-in account.
    if (name == "*") {
        for (ChatClient* client : std::as_const(m_clients)) {
            if (client->state() != ChatClient::State::Closed)
                clients.append(client);
        }
    } else if (ChatClient* client = findLoggedIn(name)) {
        clients.append(client);
    }
    return clients;
}

bool ChatServer::closeClient(const QByteArray& name)
{
    const QList<ChatClient*> clients = matching(name);
    for (ChatClient* client : clients)
        client->close();
    return !clients.isEmpty();
}

bool ChatServer::resetClient(const QByteArray& name)
{
    const QList<ChatClient*> clients = matching(name);
    for (ChatClient* client : clients)
        client->reset();
    return !clients.isEmpty();
}

bool ChatServer::adminCloseClient(const QByteArray& name)
{
    const QList<ChatClient*> clients = matching(name);
    for (ChatClient* client : clients) {
        // close waits for queued pieces, so the notice is written before the connection ends.
        client->send(ChatLines::info("Connection closed by admin."));
        client->close();
    }
    return !clients.isEmpty();
}

void ChatServer::shutDown(int delayMs)
{
    // Only logged-in clients get the notice; the others are simply closed when the timer fires.
    for (ChatClient* client : matching("*")) {
        if (client->isLoggedIn())
            client->send(ChatLines::error("The server will shut down in 3 seconds. Please log off."));
    }
    // A negative delay is clamped to 0, and the timer is tied to this server, so it does not fire
    // once the server is deleted.
    QTimer::singleShot(qMax(0, delayMs), this, [this] {
        stopAccepting();
        closeAllClients();
        emit shutDownFinished();
    });
}

bool ChatServer::sendRaw(const QByteArray& name, const QByteArray& bytes)
{
    const QList<ChatClient*> clients = matching(name);
    for (ChatClient* client : clients)
        client->send(bytes);
    return !clients.isEmpty();
}

bool ChatServer::sendRawToLatest(const QByteArray& bytes)
{
    // With no open connection the id is -1, which is no key of the map, so value returns a null
    // pointer.
    ChatClient* client = m_clients.value(latestConnectionId());
    if (!client)
        return false;
    client->send(bytes);
    return true;
}
