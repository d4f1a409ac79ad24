#include "platform/Timer.h"

#include <QTimer>

#include <algorithm>

Timer::Timer(int intervalMs, QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_intervalMs(std::clamp(intervalMs, 0, kMaxIntervalMs))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &Timer::tick);
    restart();
}

void Timer::setInterval(int ms)
{
    m_intervalMs = std::clamp(ms, 0, kMaxIntervalMs);
    restart();
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

bool Timer::isTicking() const
{
    return m_timer->isActive();
}

void Timer::restart()
{
    // A QTimer with period 0 would fire on every pass of the event loop; here 0
    // means no ticks at all.
    if (m_enabled && m_intervalMs > 0)
        m_timer->start(m_intervalMs);
    else
        m_timer->stop();
}
