#pragma once

// The chat server's socket tests share this: a server on a private loopback address
// with three accounts, made fresh for every test function, and helpers that connect
// and log in test clients. A test class derives from it and calls startServer() in
// its init().
#include "ChatTestClient.h"
#include "tools/chatserver/ChatServer.h"

#include <QObject>
#include <QTest>

#include <memory>

class ChatServerTestBase : public QObject {
protected:
    static constexpr int kQuietMs = 300; // how long "nothing arrives" is watched

    static QByteArray login(const QByteArray& name, const QByteArray& password, const QByteArray& home)
    {
        return ChatTestClient::loginBytes(name, password) + "/join " + home + "\r\n";
    }

    // programOctet: the test program's own second octet (see privateLoopbackAddress).
    void startServer(int programOctet)
    {
        m_server = std::make_unique<ChatServer>();
        m_server->setServerName("Test Server");
        m_server->addAccount("IdlerOne", "secret");
        m_server->addAccount("IdlerTwo", "hunter 2");
        m_server->addAccount("IdlerThree", "three");
        m_address = privateLoopbackAddress(programOctet);
        QVERIFY2(m_server->listen(m_address), qPrintable(m_server->errorString()));
    }

    bool connectClient(ChatTestClient& client) { return client.connectTo(m_address, m_server->port()); }

    // Logs in with the account's password and the join line; true once the home
    // channel and the account's own entry in its member list have arrived.
    bool logIn(ChatTestClient& client, const QByteArray& name, const QByteArray& home)
    {
        static const QHash<QByteArray, QByteArray> passwords = {
            {"IdlerOne", "secret"}, {"IdlerTwo", "hunter 2"}, {"IdlerThree", "three"}};
        if (!connectClient(client))
            return false;
        client.send(login(name, passwords.value(name), home));
        return client.waitForLine("1007 CHANNEL \"" + home + '"') &&
               client.waitForLine("1001 USER " + name + " 0010 [CHAT]", client.received.lastIndexOf("1007 CHANNEL"));
    }

    std::unique_ptr<ChatServer> m_server;
    QHostAddress m_address;
};
