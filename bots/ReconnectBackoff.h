#pragma once
// Decides at which watchdog ticks a slot may start a reconnect attempt: the first at once,
// each further one after twice the gap before it (the first gap one watchdog period), up to
// a cap; a confirmed login or the user's Connect starts the sequence again. Time is passed in.
#include <QtGlobal>

#include <optional>

class ReconnectBackoff {
public:
    // The gaps grow up to the larger of this and the watchdog's period.
    static constexpr qint64 kMaxGapMs = 60000;
    // The first gap is at least this long, so that a period of a few ms (an Interval written
    // in seconds) cannot hammer a server that closes at once: the gaps then grow as they do
    // from the watchdog's start-up period.
    static constexpr qint64 kMinFirstGapMs = 200;

    // Asked at a watchdog tick that finds the connection down, with the watchdog's current
    // period. True when an attempt may start now; it is then counted as started.
    bool tryStartAttempt(qint64 nowMs, int intervalMs);
    // A confirmed login, or the user's Connect: the next attempt may start at once, but
    // never within kMinFirstGapMs of the one before.
    void reset();

    // For tests only.
    int attemptsSinceReset() const { return m_attempts; }

private:
    int m_attempts = 0;
    std::optional<qint64> m_lastAttemptMs;
    qint64 m_gapMs = 0; // before the next attempt
};
