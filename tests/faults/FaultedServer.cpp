#include "FaultedServer.h"

#include "ChatTestClient.h"
#include "NetworkNamespace.h"
#include "bots/BotSession.h"
#include "platform/Socket.h"

#include <QHostInfo>
#include <QTest>

namespace {
constexpr int kWaitMs = 5000;
constexpr quint16 kPort = BotSession::kServerPort;
// Looked up through the socket's resolver seam, which finds nothing for it, so that
// the case does not depend on what the machine's resolver says.
const QByteArray kUnresolvableHost = "no-such-host.test";
// Inside the namespace a route marks this network unreachable: connects fail in
// the kernel and nothing is ever sent.
const QString kUnreachableNetwork = QStringLiteral("10.9.0.0/16");
const QByteArray kUnreachableHost = "10.9.0.1";
constexpr int kVanishedDetectMs =
    (FaultedServer::kKeepAliveIdleS + FaultedServer::kKeepAliveIntervalS * FaultedServer::kKeepAliveProbes) * 1000;
constexpr int kMarginMs = 500;
} // namespace

FaultedServer::FaultedServer(Fault fault, int slotIndex, QString loopbackAddress, FaultedAccount account)
    : m_fault(fault)
    , m_slotIndex(slotIndex)
    , m_loopbackAddress(std::move(loopbackAddress))
    , m_account(std::move(account))
{}

FaultedServer::~FaultedServer()
{
    if (m_addressAdded)
        NetworkNamespace::ip({"addr", "del", vanishingAddress() + "/32", "dev", "lo"});
}

// Inside the namespace only; each slot its own, so the two rows of the case
// cannot meet.
QString FaultedServer::vanishingAddress() const
{
    return QStringLiteral("10.90.%1.1").arg(m_slotIndex + 1);
}

QByteArray FaultedServer::host() const
{
    switch (m_fault) {
    case Fault::NameDoesNotResolve:
        return kUnresolvableHost;
    case Fault::NoRoute:
        return kUnreachableHost;
    case Fault::PeerVanishes:
        return vanishingAddress().toLatin1();
    default:
        return m_loopbackAddress.toLatin1();
    }
}

QString FaultedServer::setUp()
{
    switch (m_fault) {
    case Fault::Refused:
    case Fault::NameDoesNotResolve:
        return QString(); // nothing listens, nothing resolves
    case Fault::NoRoute:
        return NetworkNamespace::ip({"route", "replace", "unreachable", kUnreachableNetwork});
    case Fault::HandshakeNeverCompletes:
        return m_hung.listen(m_loopbackAddress, kPort);
    case Fault::ClosedMidLogin:
        return m_peer.listen(m_loopbackAddress, kPort) ? QString() : m_peer.errorString();
    case Fault::PeerVanishes: {
        const QString error = NetworkNamespace::ip({"addr", "add", vanishingAddress() + "/32", "dev", "lo"});
        if (!error.isEmpty())
            return error;
        m_addressAdded = true;
        return m_peer.listen(vanishingAddress(), kPort) ? QString() : m_peer.errorString();
    }
    default:
        return setUpChatServer();
    }
}

QString FaultedServer::setUpChatServer()
{
    const bool refuse = m_fault == Fault::LoginRefused;
    m_chat.addAccount(m_account.name, refuse ? m_account.serverPassword : m_account.password);
    m_chat.setServerName("Srv");
    m_chat.setFloodLimits(FloodLimits::disabled());
    m_chat.setSilent(m_fault == Fault::NeverAnswers);
    QObject::connect(&m_chat, &ChatServer::clientConnected, &m_chat, [this] {
        ++m_chatConnections;
        if (m_fault == Fault::ClosedAtOnce)
            m_chat.closeAllClients();
    });
    QObject::connect(&m_chat, &ChatServer::clientLoggedIn, &m_chat, [this] { ++m_loggedIn; });
    QObject::connect(
        &m_chat, &ChatServer::clientLoginFailed, &m_chat, [this](const QByteArray&, ChatServer::LoginFailure reason) {
            const auto expected = m_fault == Fault::AccountAlreadyIn ? ChatServer::LoginFailure::AlreadyLoggedIn
                                                                     : ChatServer::LoginFailure::WrongPassword;
            if (reason == expected)
                ++m_refusedLogins;
        });
    if (!m_chat.listen(QHostAddress(m_loopbackAddress), kPort))
        return QStringLiteral("chat server: ") + m_chat.errorString();
    if (m_fault != Fault::AccountAlreadyIn)
        return QString();
    // The account is logged in on another connection before the bot tries.
    m_firstLogin = std::make_unique<ChatTestClient>();
    if (!m_firstLogin->connectTo(QHostAddress(m_loopbackAddress), kPort))
        return QStringLiteral("the first login's connection failed");
    m_firstLogin->send(ChatTestClient::loginBytes(m_account.name, m_account.password));
    if (!QTest::qWaitFor([this] { return m_loggedIn == 1; }, kWaitMs))
        return QStringLiteral("the first login was not accepted");
    m_chatConnections = 0;
    m_loggedIn = 0;
    return QString();
}

void FaultedServer::arm(BotSession& session) const
{
    switch (m_fault) {
    // A refused login is told by the server's answer, however late it comes: the
    // program's own bound stays, so that it cannot run out first on a loaded machine.
    case Fault::NeverAnswers:
        session.setLoginConfirmTimeoutMs(kLoginConfirmTimeoutMs);
        break;
    case Fault::HandshakeNeverCompletes:
        session.socket().setConnectTimeoutMs(kConnectTimeoutMs);
        break;
    case Fault::PeerVanishes:
        session.socket().setKeepAlive({kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes});
        break;
    case Fault::NameDoesNotResolve:
        session.socket().setResolver([](const QString&, QObject* context, std::function<void(const QHostInfo&)> done) {
            QHostInfo info;
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
            QMetaObject::invokeMethod(
                context, [info, done] { done(info); }, Qt::QueuedConnection);
        });
        break;
    default:
        break;
    }
}

QString FaultedServer::strike(BotSession& session)
{
    const auto waitForLogin = [this] { return QTest::qWaitFor([this] { return m_loggedIn >= 1; }, kWaitMs); };
    switch (m_fault) {
    case Fault::ClosedMidLogin:
        // The server has read the first bytes and begun the dialogue, and goes
        // before it judges the login.
        if (!m_peer.waitForBytes(0, 1))
            return QStringLiteral("no login bytes arrived");
        m_peer.send(0, "Username: ");
        m_peer.closeConnection(0);
        return QString();
    case Fault::Reset:
        if (!waitForLogin())
            return QStringLiteral("no login");
        m_chat.resetClient(m_account.name);
        return QString();
    case Fault::AdminClose:
        if (!waitForLogin())
            return QStringLiteral("no login");
        m_chat.adminCloseClient(m_account.name);
        return QString();
    case Fault::ServerShutDown:
        if (!waitForLogin())
            return QStringLiteral("no login");
        m_chat.shutDown(0);
        return QString();
    case Fault::LoginRefused:
    case Fault::AccountAlreadyIn:
        // The refusal must really have come from the server, for the reason the
        // case is about.
        if (!QTest::qWaitFor([this] { return m_refusedLogins >= 1; }, kWaitMs))
            return QStringLiteral("the server did not refuse the login for the expected reason");
        return QString();
    case Fault::PeerVanishes:
        return vanish(session);
    default:
        return QString();
    }
}

// The peer's address is deleted from the namespace while the peer's socket stays
// open: nothing closes or resets the connection, nothing answers, and a quiet
// connection sends nothing of its own, so the only thing that can notice is the
// keepalive probes. With the address gone each probe fails to go out, which the
// kernel counts as a probe unanswered; after idle + interval * probes it gives up
// with ETIMEDOUT. The checks around the deletion show that it is the probes that
// tell: a live peer answers them for longer than that, and just after the
// deletion the connection still looks up.
QString FaultedServer::vanish(BotSession& session)
{
    const auto connected = [&session] { return session.socket().State() == Socket::kConnected; };
    if (!m_peer.waitForBytes(0, 1) || !QTest::qWaitFor(connected, kWaitMs))
        return QStringLiteral("no connection to the peer");
    QTest::qWait(kVanishedDetectMs + kMarginMs);
    if (!connected())
        return QStringLiteral("the keepalive ended a connection whose peer was still there");
    const QString error = NetworkNamespace::ip({"addr", "del", vanishingAddress() + "/32", "dev", "lo"});
    if (!error.isEmpty())
        return error;
    m_addressAdded = false;
    QTest::qWait(kKeepAliveIdleS * 1000 / 2);
    if (!connected())
        return QStringLiteral("the connection ended before a keepalive probe could have been sent");
    return QString();
}

int FaultedServer::connectionsSeen() const
{
    return m_peer.connectionCount() + m_chatConnections;
}
