/*
 * Keeps a sliding window of line counts for one connection. admit expires entries at least
 * windowMs old, adds the new line's count, and compares the running total with the drop and
 * disconnect thresholds.
 */
#include "FloodQuota.h"

FloodQuota::FloodQuota(const FloodLimits& limits) : m_limits(limits)
{}

void FloodQuota::setLimits(const FloodLimits& limits)
{
    m_limits = limits;
}

FloodQuota::Verdict FloodQuota::admit(int lineChars, qint64 nowMs)
{
    if (!m_limits.enabled)
        return Verdict::Accept;
    if (lineChars > m_limits.maxLineChars)
        return Verdict::TooLong;

    while (!m_entries.empty() && nowMs - m_entries.front().atMs >= m_limits.windowMs) {
        m_total -= m_entries.front().count;
        m_entries.pop_front();
    }

    const int wrap = qMax(1, m_limits.wrapChars);
    // With wrapChars 40, an 85-char line counts (85 + 39) / 40 = 3, while a 40-char line counts 1.
    const int count = lineChars > wrap ? (lineChars + wrap - 1) / wrap : 1;
    m_entries.push_back({nowMs, count});
    m_total += count;

    if (m_total >= m_limits.disconnectAtCount)
        return Verdict::Disconnect;
    if (m_total >= m_limits.dropAtCount)
        return Verdict::Drop;
    return Verdict::Accept;
}
