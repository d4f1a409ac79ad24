#include "bots/LineBuffer.h"

#include "bots/SplitText.h"

#include <utility>

namespace {
constexpr char kLineEnd[] = "\r\n";
}

inline bool LineBuffer::handOut(QByteArrayView piece, const std::function<void(QByteArrayView)>& onPiece)
{
    const quint64 streamId = m_streamId;
    onPiece(piece);
    return streamId == m_streamId;
}

void LineBuffer::append(QByteArrayView arrival, const std::function<void(QByteArrayView piece)>& onPiece)
{
    if (arrival.isEmpty())
        return;

    // The held-back rest holds no CR LF: each arrival is searched once, and the only line end
    // that involves the rest is a CR at its end whose LF opens this arrival.
    qsizetype start = 0;
    if (!m_pending.isEmpty()) {
        if (m_pending.endsWith('\r') && arrival.front() == '\n') {
            m_pending.chop(1);
        } else {
            const qsizetype lineEnd = findDelimiter(arrival, kLineEnd, 0);
            if (lineEnd < 0) {
                m_pending.append(arrival.data(), arrival.size());
                if (m_pending.size() > kMaxPendingLineBytes) {
                    const QByteArray overlong = std::exchange(m_pending, QByteArray());
                    handOut(overlong, onPiece);
                }
                return;
            }
            m_pending.append(arrival.data(), lineEnd);
            start = lineEnd + 1;
        }
        // The line is handed out from a buffer of its own, so that a clear() made by onPiece
        // cannot pull it away; both buffers keep their capacity between arrivals.
        m_line.swap(m_pending);
        m_pending.resize(0);
        const bool sameStream = m_line.isEmpty() || handOut(m_line, onPiece);
        if (m_line.capacity() > kMaxPendingLineBytes)
            m_line = QByteArray();
        if (!sameStream)
            return;
    }

    // The stream goes on one byte past the last CR: at its LF.
    const QByteArrayView rest = arrival.sliced(start);
    bool cleared = false;
    const qsizetype restStart = splitTerminated(rest, kLineEnd, [&](QByteArrayView piece) {
        cleared = !handOut(piece, onPiece);
        return !cleared;
    });
    if (cleared)
        return;
    const QByteArrayView remainder = rest.sliced(restStart);
    if (remainder.size() > kMaxPendingLineBytes)
        handOut(remainder, onPiece);
    else
        m_pending.append(remainder.data(), remainder.size());
}

void LineBuffer::clear()
{
    m_pending.clear();
    ++m_streamId;
}
