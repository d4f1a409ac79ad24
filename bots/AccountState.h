#pragma once
// What one account is doing now, as its session reports it, for everyone who shows it:
// the tray's look and tooltip, the status command, the service manager's status line and
// the desktop notifications. It keeps the state and since when, the last reason a
// connection or login ended (or the server's last error), how often a login that had
// reached the channel was lost, and how long the account has been in its channel since
// the program started. It announces each change of state once and formats nothing.
//
// Time comes from two clocks that tests may replace: a monotonic one in milliseconds for
// every duration, and the wall clock (milliseconds since the epoch) only to say when.
#include <QByteArray>
#include <QObject>

#include <functional>

class AccountState : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        // Connecting, or connected and waiting for the server to confirm the login.
        kLoggingIn,
        // The login was confirmed and the home channel joined.
        kInChannel,
        // The connection or the attempt ended; the watchdog tries again.
        kWaiting,
        // The server asked for the name again after the password: the account or the
        // password is wrong, or the account is logged in elsewhere. Tried again later.
        kLoginRefused,
        // Kept down: the user's Disconnect, or nothing to log in with.
        kStopped,
    };
    Q_ENUM(Phase)

    using Clock = std::function<qint64()>;

    // Starts stopped, with no reason, at the clocks' present.
    explicit AccountState(QObject* parent = nullptr);
    // For tests: clocks of their own. Resets the counts to start at the new clocks' present.
    void setClocks(Clock monotonicMs, Clock wallMs);

    // The session's reports.
    void attemptStarted();
    void loginConfirmed();
    // The connection or the attempt ended; reason is what the user was shown.
    void connectionEnded(const QByteArray& reason);
    void loginRefused(const QByteArray& reason);
    void stopped(const QByteArray& reason = {});
    // No attempt can be made until the settings change; reason says why.
    void cannotConnect(const QByteArray& reason);
    // A server error message: the last reason, without a change of state.
    void serverError(const QByteArray& message);

    Phase phase() const { return m_phase; }
    // When the present phase began.
    qint64 sinceMs() const { return m_sinceMs; }
    qint64 sinceWallMs() const { return m_sinceWallMs; }
    // When the account last left its channel, or the program started if it never was in it;
    // meaningful while it is out of its channel.
    qint64 outOfChannelSinceMs() const { return m_outSinceMs; }
    // How long the account has been out of its channel up to now; 0 while it is in it.
    qint64 outOfChannelForMs() const;
    const QByteArray& lastReason() const { return m_lastReason; }
    // Logins that had reached the channel and ended for any reason but the user's.
    int drops() const { return m_drops; }
    // Time in the channel since the start, up to now.
    qint64 inChannelMs() const;
    qint64 sinceStartMs() const { return m_monotonicMs() - m_startMs; }
    // The share of the time since the start spent in the channel, 0 to 1 (0 at the start).
    double inChannelShare() const;

    // A phase's name as the status output and the tooltip write it: "in its channel",
    // "logging in", "waiting to reconnect", "login refused", "stopped by the user".
    static const char* phaseText(Phase phase);

signals:
    // Once per change of phase.
    void changed();

private:
    void enter(Phase phase);

    Clock m_monotonicMs;
    Clock m_wallMs;
    Phase m_phase = Phase::kStopped;
    qint64 m_startMs = 0;
    qint64 m_sinceMs = 0;
    qint64 m_sinceWallMs = 0;
    qint64 m_outSinceMs = 0;
    qint64 m_inChannelBeforeMs = 0;
    QByteArray m_lastReason;
    int m_drops = 0;
};
