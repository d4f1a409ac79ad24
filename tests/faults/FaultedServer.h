#pragma once
// The server side of one case of the fault matrix: what listens (or does not) at
// the faulted slot's server, how the fault is set off once the slot has started
// its attempt, and how many connections the server has seen, so that a reconnect
// can be told apart from a failure that repeats.
#include "HungListener.h"
#include "LoopbackPeer.h"
#include "tools/chatserver/ChatServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

class BotSession;
class ChatTestClient;

enum class Fault {
    Refused,
    ClosedAtOnce,
    ClosedMidLogin,
    Reset,
    NeverAnswers,
    HandshakeNeverCompletes,
    NameDoesNotResolve,
    NoRoute,
    LoginRefused,
    AccountAlreadyIn,
    AdminClose,
    ServerShutDown,
    PeerVanishes,
};

struct FaultedAccount {
    QByteArray name;
    QByteArray password;       // what the bot sends
    QByteArray serverPassword; // what the server expects, for a refused login
};

class FaultedServer {
public:
    static constexpr int kLoginConfirmTimeoutMs = 400;
    static constexpr int kConnectTimeoutMs = 500;
    // A vanished peer is noticed after about idle + interval * probes seconds.
    static constexpr int kKeepAliveIdleS = 1;
    static constexpr int kKeepAliveIntervalS = 1;
    static constexpr int kKeepAliveProbes = 2;

    // loopbackAddress: this case's own address for the listeners that need one.
    FaultedServer(Fault fault, int slotIndex, QString loopbackAddress, FaultedAccount account);
    ~FaultedServer();

    // Empty on success, else what could not be set up.
    QString setUp();
    // What the slot's Server setting is to be.
    QByteArray host() const;
    // Shortens the session's timers where the fault's detection waits on them, and
    // answers the look-up of the name that does not resolve.
    void arm(BotSession& session) const;
    // Called right after ConnectBot: sets the fault off. Empty on success.
    QString strike(BotSession& session);
    int connectionsSeen() const;

private:
    QString setUpChatServer();
    QString vanish(BotSession& session);
    QString vanishingAddress() const;

    const Fault m_fault;
    const int m_slotIndex;
    const QString m_loopbackAddress;
    const FaultedAccount m_account;
    ChatServer m_chat;
    LoopbackPeer m_peer;
    HungListener m_hung;
    std::unique_ptr<ChatTestClient> m_firstLogin;
    int m_chatConnections = 0;
    int m_loggedIn = 0;
    int m_refusedLogins = 0;
    bool m_addressAdded = false;
};
