#include "bots/BotSession.h"

#include "bots/AntiIdleCounter.h"
#include "bots/ChatColour.h"
#include "bots/IntervalConversion.h"
#include "bots/LoginBytes.h"
#include "bots/PasswordMask.h"
#include "bots/ServerQuote.h"
#include "bots/SessionOutput.h"
#include "config/LoadSettings.h"
#include "config/ServerAddress.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "secrets/PasswordLookup.h"
#include "secrets/SecretKey.h"

#include <QTimer>

using namespace ChatColour;

namespace {
// Quotes the server's last line, the reason it gave, with the passwords masked,
// unless the quote could show a password the mask cannot hide: the start of one at the
// cut, or the account's own password when it is too short to mask.
QByteArray loginNotConfirmedText(QByteArrayView lastLine, const PasswordMask& mask, QByteArrayView password)
{
    QByteArray text = "The server did not confirm the login";
    const bool mayReveal =
        quoteCutMayReveal(lastLine, mask) || (!PasswordMask::canMask(password) && quoteMayReveal(lastLine, password));
    if (!lastLine.isEmpty() && !mayReveal)
        return text + ": \"" + quoteServerLine(lastLine, mask) + "\"\r\n";
    return text + ".\r\n";
}

// A text as the state keeps it: without the line end the panes need.
QByteArray reasonOf(QByteArray text)
{
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

QByteArray notSentCountText(qsizetype dropped)
{
    return QByteArray::number(dropped) + (dropped == 1 ? " waiting line was" : " waiting lines were") +
           " not sent: the connection ended.\r\n";
}
} // namespace

BotSession::BotSession(BotSlot slot, Settings& settings, QString iniPath, SessionOutput& output,
                       AntiIdleCounter& antiIdle, QObject* parent)
    : QObject(parent)
    , m_slot(slot)
    , m_settings(settings)
    , m_iniPath(std::move(iniPath))
    , m_output(output)
    , m_antiIdleCount(antiIdle)
    , m_socket(new Socket(this))
    , m_watchdog(new Timer(kWatchdogStartMs, this))
    , m_antiIdle(new Timer(kAntiIdleMs, this))
    , m_loginConfirmTimer(new QTimer(this))
    , m_pacingTimer(new QTimer(this))
    , m_nowMs([this] { return m_sinceStart.elapsed(); })
{
    m_sinceStart.start();
    m_loginConfirmTimer->setSingleShot(true);
    // Qt keeps a coarse timer of 20 s or more to whole seconds, which can end the wait up to
    // half a second short of the bound the user was promised.
    m_loginConfirmTimer->setTimerType(Qt::PreciseTimer);
    m_loginConfirmTimer->setInterval(kLoginConfirmTimeoutMs);
    connect(m_loginConfirmTimer, &QTimer::timeout, this, &BotSession::onLoginNotConfirmed);
    m_pacingTimer->setSingleShot(true);
    m_pacingTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pacingTimer, &QTimer::timeout, this, &BotSession::sendDueLines);

    connect(m_socket, &Socket::connected, this, &BotSession::Socket_Connect);
    connect(m_socket, &Socket::dataArrived, this, &BotSession::Socket_DataArrival);
    connect(m_socket, &Socket::closedByPeer, this, &BotSession::Socket_Close);
    connect(m_socket, &Socket::errorOccurred, this, &BotSession::Socket_Error);
    connect(m_watchdog, &Timer::tick, this, &BotSession::tmrRecon_Timer);
    connect(m_antiIdle, &Timer::tick, this, &BotSession::AntiIdle_Timer);

    m_serverText.onServerError = [this](const QByteArray& message) {
        m_state.serverError(reasonOf(message));
        m_output.ShowOnBothPanes(message);
    };
    m_serverText.onLoginConfirmed = [this] { onLoginConfirmed(); };
    m_serverText.onLoginRefused = [this] { onLoginRefused(); };
}

BotSession::~BotSession() = default;

void BotSession::setLoginConfirmTimeoutMs(int ms)
{
    m_loginConfirmTimer->setInterval(ms);
}

void BotSession::ConnectBot()
{
    m_settings = LoadSettings(m_iniPath);
    reportShortPassword();
    const ServerAddress server = parseServerAddress(bot().Server, kServerPort);
    m_serverHasPort = server.hasValidPort();
    m_socket->setRemoteHost(server.host);
    m_socket->setRemotePort(server.port);
    if (!m_serverHasPort)
        reportServerWithoutPort();
    Connect();
    restartWatchdogCount();
}

void BotSession::reportShortPassword()
{
    const QByteArray password = loginPassword();
    if (m_shortPasswordReported || password.isEmpty() || PasswordMask::canMask(password))
        return;
    m_shortPasswordReported = true;
    m_output.AddChat(m_slot,
                     "Password is shorter than 4 bytes, too short to hide where the server's text repeats it. "
                     "Use one of 4 bytes or more: that is shown as ****.\r\n",
                     kRed);
}

void BotSession::reportServerWithoutPort()
{
    // The range's dash is an en dash in UTF-8, as the panes and logs read text.
    const QByteArray text = "Server \"" + bot().Server +
                            "\" names no valid port: the port must be 1\xE2\x80\x93"
                            "65535.";
    m_state.cannotConnect(text);
    m_output.AddChat(m_slot, text + "\r\n", kRed);
}

SendResult BotSession::SendToBot(const QByteArray& line)
{
    if (m_socket->State() != Socket::kConnected)
        return SendResult::kNotConnected;
    // Before the confirmation the server reads every line as an account name.
    if (!m_loggedIn)
        return SendResult::kLoginUnconfirmed;
    if (!m_pacer.enqueue(line))
        return SendResult::kQueueFull;
    sendDueLines();
    return SendResult::kAccepted;
}

void BotSession::sendDueLines()
{
    // A connection whose end is not reported yet takes nothing more; Close() counts
    // what still waits.
    if (m_socket->State() != Socket::kConnected)
        return;
    const qint64 nowMs = m_nowMs();
    for (const QByteArray& line : m_pacer.takeDue(nowMs)) {
        m_socket->SendData(line + "\r\n");
        if (!line.startsWith('/'))
            m_output.AddChat(m_slot, bot().Username + ':', kCyan, ' ' + line + "\r\n", kWhite);
    }
    const qint64 waitMs = m_pacer.msUntilNext(nowMs);
    if (waitMs >= 0)
        m_pacingTimer->start(int(waitMs));
    else
        m_pacingTimer->stop();
}

void BotSession::maskPasswords()
{
    // Both accounts' passwords: a server error reaches both panes.
    QList<QByteArray> passwords{m_settings.bots[kBot1].Password, m_settings.bots[kBot2].Password};
    if (m_passwordLookup)
        passwords += m_passwordLookup->foundPasswords();
    m_serverText.passwordMask = PasswordMask(passwords);
}

void BotSession::Socket_Connect()
{
    m_serverText.reset();
    // The settings may have been read again since the last connection.
    maskPasswords();
    m_loggedIn = false;
    m_backoff.connected();
    BotSettings login = bot();
    login.Password = loginPassword();
    m_socket->SendData(loginLine(login));
    m_output.AddChat(m_slot, "INFO:", kTeal, " Connected!\r\n", kGreen);
    m_loginConfirmTimer->start();
}

void BotSession::onLoginConfirmed()
{
    m_loginConfirmTimer->stop();
    // Its news may be read after the server has closed (the close handler reads what
    // is left), when nothing can be sent any more.
    if (m_loggedIn || m_socket->State() != Socket::kConnected)
        return;
    m_loggedIn = true;
    m_backoff.loginConfirmed(m_nowMs());
    m_state.loginConfirmed();
    const QByteArray join = joinLine(bot());
    m_socket->SendData(join);
    // The server counts the join against the flood quota like any other line.
    m_pacer.recordSent(join.size() - 2, m_nowMs());
    m_output.AddChat(m_slot, "INFO:", kTeal, " In Home\r\n", kGreen);
}

void BotSession::Socket_DataArrival()
{
    // The socket raises the event again for what is left.
    m_serverText.HandleServerText(m_socket->GetData(kReadChunkBytes));
}

void BotSession::Socket_Close()
{
    // The server's last lines come before the news of its close, also when a flood
    // has left them waiting in the socket.
    m_serverText.HandleServerText(m_socket->GetData());
    // A server that closes without confirming the login said why in its last line.
    QByteArray reason = "Server Closed!";
    if (!m_loggedIn && !m_serverText.lastLine().isEmpty()) {
        const QByteArray notConfirmed =
            loginNotConfirmedText(m_serverText.lastLine(), m_serverText.passwordMask, loginPassword());
        m_output.AddChat(m_slot, notConfirmed, kRed);
        reason = reasonOf(notConfirmed);
    }
    m_output.AddChat(m_slot, "Server Closed!\r\n", kRed);
    m_backoff.attemptEnded(m_nowMs());
    m_state.connectionEnded(reason);
    Close();
}

void BotSession::Socket_Error(const QString& description)
{
    m_output.AddChat(m_slot, description.toUtf8() + "\r\n", kRed);
    m_backoff.attemptEnded(m_nowMs());
    m_state.connectionEnded(description.toUtf8());
    Close();
}

void BotSession::onLoginNotConfirmed()
{
    // A close or error noticed but not yet reported says more than the timeout.
    m_socket->deliverPendingEvent();
    if (m_socket->State() != Socket::kConnected)
        return;
    endUnconfirmedLogin(false);
}

void BotSession::onLoginRefused()
{
    // Read from the last bytes of a connection the server has closed, the refusal is left to
    // the close handler, which quotes the same reason.
    if (m_loggedIn || m_socket->State() != Socket::kConnected)
        return;
    endUnconfirmedLogin(true);
}

void BotSession::endUnconfirmedLogin(bool refused)
{
    const QByteArray text = loginNotConfirmedText(m_serverText.lastLine(), m_serverText.passwordMask, loginPassword());
    m_output.AddChat(m_slot, text, kRed);
    m_backoff.attemptEnded(m_nowMs());
    if (refused)
        m_state.loginRefused(reasonOf(text));
    else
        m_state.connectionEnded(reasonOf(text));
    Close();
}

void BotSession::Connect()
{
    if (!m_serverHasPort)
        return;
    // Waiting for a password from the keyring (which may be asking the user to unlock it)
    // is part of logging in.
    m_state.attemptStarted();
    // A password kept out of Config.ini is looked up anew for every attempt, so that one
    // stored or changed since is used.
    if (m_passwordLookup && bot().Password.isEmpty()) {
        lookUpPassword();
        return;
    }
    startAttempt();
}

void BotSession::startAttempt()
{
    m_backoff.attemptStarted(m_nowMs());
    m_socket->Connect();
}

QByteArray BotSession::loginPassword() const
{
    return bot().Password.isEmpty() ? m_lookedUpPassword : bot().Password;
}

void BotSession::lookUpPassword()
{
    m_lookingUp = true;
    m_lookedUpPassword.clear();
    const quint64 lookUp = ++m_lookUpCount;
    m_passwordLookup->lookUp(bot().Username, bot().Server, this, [this, lookUp](const PasswordAnswer& answer) {
        if (m_lookingUp && lookUp == m_lookUpCount)
            passwordLookedUp(answer);
    });
}

void BotSession::passwordLookedUp(const PasswordAnswer& answer)
{
    m_lookingUp = false;
    m_lookedUpPassword = answer.password;
    const QByteArray account = secretKey(bot().Username, bot().Server);
    if (answer.found) {
        m_noPasswordReportedFor.clear();
        reportShortPassword();
    } else if (m_noPasswordReportedFor != account) {
        // Once, not at every attempt: the server's refusals say the rest.
        m_noPasswordReportedFor = account;
        m_output.AddChat(m_slot, answer.notFoundText + "\r\n", kRed);
    }
    startAttempt();
}

void BotSession::connectByUser()
{
    m_backoff.reset();
    Close();
    // The user asked for a connection: say again why none is made.
    if (!m_serverHasPort)
        reportServerWithoutPort();
    Connect();
    m_watchdog->setEnabled(true);
    restartWatchdogCount();
}

void BotSession::restartWatchdogCount()
{
    // The next check comes one period after the attempt just started. No two attempts start
    // within the back-off's shortest gap, so a check that came sooner (the start-up's first,
    // counted from the sessions' creation) would be refused, and an attempt that failed
    // would wait a whole period more.
    m_watchdog->setInterval(m_watchdog->Interval());
}

void BotSession::disconnectByUser(const QByteArray& reason)
{
    Close();
    m_watchdog->setEnabled(false);
    m_state.stopped(reason);
}

void BotSession::Close()
{
    m_lookingUp = false;
    m_socket->Close();
    m_loginConfirmTimer->stop();
    m_pacingTimer->stop();
    m_serverText.reset();
    m_loggedIn = false;
    // Lines typed for this connection are not carried over to the next.
    if (const qsizetype dropped = m_pacer.clear())
        m_output.AddChat(m_slot, notSentCountText(dropped), kRed);
}

int BotSession::watchdogPeriodMs()
{
    if (const std::optional<int> ms = convertInterval(bot().Interval))
        return *ms;
    if (!m_badIntervalReported) {
        m_badIntervalReported = true;
        m_output.AddChat(m_slot,
                         "Interval \"" + bot().Interval +
                             "\" is not a number of milliseconds from 0 to 65535; using 10000.\r\n",
                         kRed);
    }
    return kBadIntervalFallbackMs;
}

void BotSession::tmrRecon_Timer()
{
    const int periodMs = watchdogPeriodMs();
    m_watchdog->setInterval(periodMs);
    // A Server value without a valid port stays wrong until the next ConnectBot(),
    // which has said so; ticks neither retry it nor repeat that.
    if (!m_serverHasPort)
        return;
    // A close or error the event loop has not reported yet is reported first: the
    // Close() below would drop it, and with it the reason.
    m_socket->deliverPendingEvent();
    // The attempt waits for its password; the keyring may be asking the user to unlock it.
    if (m_lookingUp)
        return;
    switch (m_socket->State()) {
    case Socket::kConnected:
        return;
    case Socket::kResolvingHost:
    case Socket::kConnecting:
        // Left alone: the socket's own connect timeout ends an attempt that hangs,
        // and a server slower than the period would otherwise never be reached.
        return;
    default:
        break;
    }
    if (!m_backoff.mayStartAttempt(m_nowMs(), periodMs))
        return;
    Close();
    m_output.AddChat(m_slot, "INFO:", kTeal, " Reconnecting...\r\n", kGreen);
    Connect();
}

void BotSession::AntiIdle_Timer()
{
    if (m_antiIdleCount.tick())
        SendToBot(kEmoteLine);
}
