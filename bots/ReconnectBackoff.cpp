#include "bots/ReconnectBackoff.h"

#include <algorithm>

bool ReconnectBackoff::tryStartAttempt(qint64 nowMs, int intervalMs)
{
    const qint64 periodMs = std::max(intervalMs, 0);
    const qint64 capMs = std::max(periodMs, kMaxGapMs);
    if (m_attempts == 0) {
        // Even the first attempt after a reset keeps its distance from the one before, so
        // that a server that confirms the login and closes at once is not hammered either.
        if (m_lastAttemptMs && nowMs - *m_lastAttemptMs < kMinFirstGapMs)
            return false;
        m_gapMs = std::min(std::max(periodMs, kMinFirstGapMs), capMs);
    } else {
        // Ticks come one period apart, and a timer may fire a little early: the tick
        // nearest to the due time takes the attempt rather than the one a period later.
        const qint64 dueMs = *m_lastAttemptMs + std::min(m_gapMs, capMs);
        if (nowMs < dueMs - periodMs / 2)
            return false;
        m_gapMs = std::min(2 * m_gapMs, capMs);
    }
    ++m_attempts;
    m_lastAttemptMs = nowMs;
    return true;
}

void ReconnectBackoff::reset()
{
    m_attempts = 0;
    m_gapMs = 0;
}
