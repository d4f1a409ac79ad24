#include "bots/SendPacer.h"

#include <algorithm>
#include <limits>

namespace {

// Lines released from the queue cost at least one unit each, so no more than the allowance
// of them fit in a window, plus one that costs more than the whole allowance. Beyond that
// only recordSent() can add; the oldest entries are then merged (see countSent()).
constexpr std::size_t kMaxSentEntries = SendPacer::kAllowanceUnits + 1;

} // namespace

int SendPacer::costOf(qsizetype lineBytes)
{
    const qsizetype units = (lineBytes + kCharsPerUnit - 1) / kCharsPerUnit;
    return int(std::clamp<qsizetype>(units, 1, std::numeric_limits<int>::max()));
}

void SendPacer::recordSent(qsizetype lineBytes, qint64 nowMs)
{
    countSent(costOf(lineBytes), nowMs);
}

bool SendPacer::enqueue(const QByteArray& line)
{
    if (queuedCount() >= kMaxQueuedLines)
        return false;
    m_queue.push_back(line);
    return true;
}

QByteArrayList SendPacer::takeDue(qint64 nowMs)
{
    QByteArrayList due;
    while (!m_queue.empty()) {
        const int units = costOf(m_queue.front().size());
        if (earliestSendMs(units, nowMs) > nowMs)
            break;
        countSent(units, nowMs);
        due.append(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    return due;
}

qint64 SendPacer::msUntilNext(qint64 nowMs) const
{
    if (m_queue.empty())
        return -1;
    return earliestSendMs(costOf(m_queue.front().size()), nowMs) - nowMs;
}

qsizetype SendPacer::clear()
{
    const qsizetype dropped = queuedCount();
    m_queue.clear();
    m_sent.clear();
    return dropped;
}

qint64 SendPacer::earliestSendMs(int units, qint64 nowMs) const
{
    // A line dearer than the allowance needs the whole window; asking for more could never
    // be met.
    const int needed = std::min(units, int(kAllowanceUnits));
    qint64 inWindow = 0;
    for (const Sent& sent : m_sent) {
        if (sent.atMs + kPacingWindowMs > nowMs)
            inWindow += sent.units;
    }
    if (inWindow + needed <= kAllowanceUnits)
        return nowMs;
    // Entries are in time order, so they leave the window in this order too.
    for (const Sent& sent : m_sent) {
        const qint64 leavesAtMs = sent.atMs + kPacingWindowMs;
        if (leavesAtMs <= nowMs)
            continue;
        inWindow -= sent.units;
        if (inWindow + needed <= kAllowanceUnits)
            return leavesAtMs;
    }
    return nowMs; // not reached: the window empties at the latest when its last entry leaves
}

void SendPacer::countSent(int units, qint64 nowMs)
{
    while (!m_sent.empty() && m_sent.front().atMs + kPacingWindowMs <= nowMs)
        m_sent.pop_front();
    // Time order is what earliestSendMs() relies on; a clock read out of order is counted
    // as late as the latest entry, which only makes the wait longer.
    const qint64 atMs = m_sent.empty() ? nowMs : std::max(nowMs, m_sent.back().atMs);
    m_sent.push_back({atMs, units});
    // Merging the two oldest entries into the later one's time keeps their units in the
    // window for longer than needed, never shorter, and bounds the memory.
    while (m_sent.size() > kMaxSentEntries) {
        const int oldestUnits = m_sent.front().units;
        m_sent.pop_front();
        m_sent.front().units =
            int(std::min<qint64>(qint64(m_sent.front().units) + oldestUnits, std::numeric_limits<int>::max()));
    }
}
