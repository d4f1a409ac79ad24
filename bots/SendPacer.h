#pragma once
// Keeps one connection's chat lines within the server's flood quota: lines wait in order in
// a bounded queue and go out only while the lines sent in the last pacing window leave room
// for them. Time is passed in (monotonic ms); the caller arms its own timer from msUntilNext().
#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

#include <deque>

class SendPacer {
public:
    // The server counts a line as one unit, or one per kCharsPerUnit bytes started when it
    // is longer, over a sliding window, and drops the line that brings the window to five.
    static constexpr int kCharsPerUnit = 40;
    static constexpr int kAllowanceUnits = 4;
    static constexpr qint64 kServerWindowMs = 5000;
    // The server counts by arrival, the pacer by departure; the margin absorbs the spread of
    // network delays, so that lines sent a pacing window apart arrive a server window apart.
    static constexpr qint64 kPacingMarginMs = 500;
    static constexpr qint64 kPacingWindowMs = kServerWindowMs + kPacingMarginMs;
    static constexpr qsizetype kMaxQueuedLines = 32;

    // The units a line of lineBytes bytes (without its CR LF) costs on the server.
    static int costOf(qsizetype lineBytes);

    // Counts a line that went out around the queue (the join at login) as sent at nowMs.
    void recordSent(qsizetype lineBytes, qint64 nowMs);
    // Appends a line (without its CR LF) behind the waiting ones; false, and nothing
    // queued, when kMaxQueuedLines already wait.
    bool enqueue(const QByteArray& line);
    // Takes out, in order, the waiting lines that may go at nowMs and counts them as sent
    // then. A line that costs more than the whole allowance goes alone once the pacing
    // window is empty, so that it cannot hold the queue up for ever.
    QByteArrayList takeDue(qint64 nowMs);
    // Milliseconds from nowMs until the first waiting line may go (0: now); -1 when none waits.
    qint64 msUntilNext(qint64 nowMs) const;
    // The connection has ended: forgets the waiting lines and the lines sent. Returns the
    // number of waiting lines dropped.
    qsizetype clear();

    qsizetype queuedCount() const { return qsizetype(m_queue.size()); }

private:
    struct Sent {
        qint64 atMs;
        int units;
    };

    qint64 earliestSendMs(int units, qint64 nowMs) const;
    void countSent(int units, qint64 nowMs);

    std::deque<Sent> m_sent; // oldest first
    std::deque<QByteArray> m_queue;
};
