#include "bots/ReconnectBackoff.h"

#include <algorithm>

namespace {
// Far beyond any cap: 200 ms doubled this often is over a day.
constexpr int kMaxDoublings = 20;
} // namespace

qint64 ReconnectBackoff::waitAfterCostlyEndMs(qint64 periodMs) const
{
    // The first costly end is retried at the next tick, as a connection lost once should be.
    if (m_costlyEnds <= 1)
        return 0;
    const qint64 capMs = std::max(periodMs, kMaxGapMs);
    const qint64 firstMs = std::max(periodMs, kMinGapMs);
    const int doublings = std::min(m_costlyEnds - 2, kMaxDoublings);
    return std::min(firstMs << doublings, capMs);
}

bool ReconnectBackoff::mayStartAttempt(qint64 nowMs, int intervalMs) const
{
    if (!m_lastAttemptMs)
        return true;
    if (nowMs - *m_lastAttemptMs < kMinGapMs)
        return false;
    if (!m_lastEndCostly)
        return true;
    const qint64 periodMs = std::max(intervalMs, 0);
    // Ticks come one period apart, and a timer may fire a little early: the tick nearest to
    // the due time takes the attempt rather than the one a period later.
    const qint64 dueMs = *m_lastAttemptMs + waitAfterCostlyEndMs(periodMs);
    return nowMs >= dueMs - periodMs / 2;
}

void ReconnectBackoff::attemptStarted(qint64 nowMs)
{
    m_lastAttemptMs = nowMs;
    m_phase = Phase::kAttempting;
}

void ReconnectBackoff::connected()
{
    if (m_phase == Phase::kAttempting)
        m_phase = Phase::kConnected;
}

void ReconnectBackoff::loginConfirmed(qint64 nowMs)
{
    if (m_phase != Phase::kConnected)
        return;
    m_phase = Phase::kLoggedIn;
    m_loginConfirmedAtMs = nowMs;
}

void ReconnectBackoff::attemptEnded(qint64 nowMs)
{
    const Phase phase = m_phase;
    m_phase = Phase::kIdle;
    switch (phase) {
    case Phase::kIdle:
        return;
    case Phase::kAttempting:
        m_lastEndCostly = false;
        return;
    case Phase::kLoggedIn:
        if (nowMs - m_loginConfirmedAtMs >= kLastingLoginMs) {
            reset();
            return;
        }
        break;
    case Phase::kConnected:
        break;
    }
    m_lastEndCostly = true;
    m_costlyEnds = std::min(m_costlyEnds + 1, kMaxDoublings + 2);
}

void ReconnectBackoff::reset()
{
    m_costlyEnds = 0;
    m_lastEndCostly = false;
}
