/*
 * Counts ticks and reports every 90th, then starts again from 0.
 */
#include "bots/AntiIdleCounter.h"

bool AntiIdleCounter::tick()
{
    ++m_count;
    if (m_count < kEmoteEveryTicks)
        return false;
    m_count = 0;
    return true;
}
