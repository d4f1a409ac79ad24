/*
 * Tracks one account's phase and its timings: each report method sets the last reason as needed
 * and calls enter(), which switches phase, adds the time just spent in the channel, restamps both
 * clocks and emits changed() only on a real change. Durations all read the monotonic clock; the
 * wall clock only stamps when a phase began. The constructor installs both clocks through
 * setClocks() before any report can read them.
 */
#include "bots/AccountState.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <memory>

namespace {
AccountState::Clock steadyClock()
{
    // Shared so that every copy of the returned clock keeps the same running timer alive.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

qint64 wallNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

AccountState::AccountState(QObject* parent) : QObject(parent)
{
    setClocks(steadyClock(), wallNowMs);
}

void AccountState::setClocks(Clock monotonicMs, Clock wallMs)
{
    m_monotonicMs = std::move(monotonicMs);
    m_wallMs = std::move(wallMs);
    // All start points coincide: the phase began now, and the account counts as out of its channel
    // since the start.
    m_startMs = m_sinceMs = m_outSinceMs = m_monotonicMs();
    m_sinceWallMs = m_wallMs();
    m_inChannelBeforeMs = 0;
    m_drops = 0;
}

void AccountState::attemptStarted()
{
    enter(Phase::kLoggingIn);
}

void AccountState::loginConfirmed()
{
    enter(Phase::kInChannel);
}

void AccountState::connectionEnded(const QByteArray& reason)
{
    // Only a loss from the channel counts as a drop; a failed attempt while logging in does not.
    if (m_phase == Phase::kInChannel)
        ++m_drops;
    m_lastReason = reason;
    enter(Phase::kWaiting);
}

void AccountState::loginRefused(const QByteArray& reason)
{
    m_lastReason = reason;
    enter(Phase::kLoginRefused);
}

void AccountState::stopped(const QByteArray& reason)
{
    // An empty reason keeps the earlier one, so a plain Disconnect leaves why the last connection
    // ended.
    if (!reason.isEmpty())
        m_lastReason = reason;
    enter(Phase::kStopped);
}

void AccountState::cannotConnect(const QByteArray& reason)
{
    m_lastReason = reason;
    enter(Phase::kWaiting);
}

void AccountState::serverError(const QByteArray& message)
{
    m_lastReason = message;
}

void AccountState::enter(Phase phase)
{
    // Entering the phase already held neither restamps since nor emits changed().
    if (phase == m_phase)
        return;
    const qint64 nowMs = m_monotonicMs();
    // Leaving the channel adds that stretch: in at 1000 and out at 4000 adds 3000 ms, and marks
    // the account out of its channel from 4000.
    if (m_phase == Phase::kInChannel) {
        m_inChannelBeforeMs += nowMs - m_sinceMs;
        m_outSinceMs = nowMs;
    }
    m_phase = phase;
    m_sinceMs = nowMs;
    m_sinceWallMs = m_wallMs();
    emit changed();
}

qint64 AccountState::outOfChannelForMs() const
{
    return m_phase == Phase::kInChannel ? 0 : m_monotonicMs() - m_outSinceMs;
}

qint64 AccountState::inChannelMs() const
{
    if (m_phase != Phase::kInChannel)
        return m_inChannelBeforeMs;
    return m_inChannelBeforeMs + (m_monotonicMs() - m_sinceMs);
}

double AccountState::inChannelShare() const
{
    const qint64 totalMs = sinceStartMs();
    // Avoids dividing by zero at the very start, before any time has passed.
    return totalMs > 0 ? double(inChannelMs()) / double(totalMs) : 0.0;
}

const char* AccountState::phaseText(Phase phase)
{
    switch (phase) {
    case Phase::kLoggingIn:
        return "logging in";
    case Phase::kInChannel:
        return "in its channel";
    case Phase::kWaiting:
        return "waiting to reconnect";
    case Phase::kLoginRefused:
        return "login refused";
    case Phase::kStopped:
        // kStopped falls through to the final return, which also answers any value outside the
        // enum.
        break;
    }
    return "stopped by the user";
}
