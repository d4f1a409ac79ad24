#pragma once
// Decides at which watchdog ticks a slot may start a reconnect attempt, from what the attempts
// before it cost the server. It follows each attempt through its life (started, connected,
// login confirmed, ended) as the session reports it; time is passed in.
//
// An attempt that never reached the server (refused, unreachable, a name not found, a connect
// timeout) cost it nothing: the next tick tries again, and nothing grows. The waits grow only
// after the server did work for nothing: it accepted and closed before confirming the login,
// the login was not confirmed, or a confirmed login ended within kLastingLoginMs. After the
// first such end the next tick may try at once; after each further one the wait doubles, from
// the watchdog's period (at least kMinGapMs) up to the larger of the period and kMaxGapMs. A
// login that lasted kLastingLoginMs, or the user's Connect, starts the sequence again. No two
// attempts ever start within kMinGapMs of each other.
#include <QtGlobal>

#include <optional>

class ReconnectBackoff {
public:
    // The waits grow up to the larger of this and the watchdog's period.
    static constexpr qint64 kMaxGapMs = 60000;
    // The shortest distance between two attempts, and the shortest first wait, so that a
    // period of a few ms (an Interval written in seconds) cannot hammer a server.
    static constexpr qint64 kMinGapMs = 200;
    // A login that lasted this long was a working one: whatever ended it, the next attempt
    // starts the sequence again.
    static constexpr qint64 kLastingLoginMs = 60000;

    // Asked at a watchdog tick that finds the connection down, with the watchdog's current
    // period: may an attempt start now?
    bool mayStartAttempt(qint64 nowMs, int intervalMs) const;

    // The life of each attempt, whoever started it. An attempt that is not reported as ended
    // (the program closed it) counts for nothing.
    void attemptStarted(qint64 nowMs);
    void connected();
    void loginConfirmed(qint64 nowMs);
    // The attempt failed or its connection ended, for any reason; only the first report of an
    // attempt counts.
    void attemptEnded(qint64 nowMs);

    // The user's Connect: the sequence starts again; the shortest distance still holds.
    void reset();

    // For tests only: the ends since the sequence started that made the waits grow.
    int costlyEnds() const { return m_costlyEnds; }

private:
    enum class Phase { kIdle, kAttempting, kConnected, kLoggedIn };

    qint64 waitAfterCostlyEndMs(qint64 periodMs) const;

    Phase m_phase = Phase::kIdle;
    std::optional<qint64> m_lastAttemptMs;
    qint64 m_loginConfirmedAtMs = 0;
    int m_costlyEnds = 0;
    // Whether the last attempt that ended cost the server work; only then is there a wait
    // beyond kMinGapMs.
    bool m_lastEndCostly = false;
};
