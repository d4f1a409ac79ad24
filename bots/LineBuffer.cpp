#include "bots/LineBuffer.h"

#include "bots/SplitText.h"

#include <utility>

namespace {
constexpr char kLineEnd[] = "\r\n";
}

bool LineBuffer::handOut(QByteArrayView piece, const std::function<void(QByteArrayView)> &onPiece)
{
    const quint64 streamId = m_streamId;
    onPiece(piece);
    return streamId == m_streamId;
}

void LineBuffer::append(QByteArrayView arrival, const std::function<void(QByteArrayView piece)> &onPiece)
{
    Q_ASSERT_X(!m_appending, "LineBuffer::append", "called again from inside onPiece");
    if (arrival.isEmpty())
        return;
    m_appending = true;
    struct Guard {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{ m_appending };

    // The held-back rest holds no CR LF: each arrival is searched once, and the only line end
    // that involves the rest is a CR at its end whose LF opens this arrival.
    qsizetype start = 0;
    if (!m_pending.isEmpty()) {
        qsizetype firstLineEnd = -1;
        if (m_pending.endsWith('\r') && arrival.front() == '\n') {
            m_pending.chop(1);
        } else {
            firstLineEnd = FindDelimiter(arrival, kLineEnd, 0);
            if (firstLineEnd < 0) {
                m_pending.append(arrival.data(), arrival.size());
                if (m_pending.size() > kMaxPendingLineBytes) {
                    const QByteArray overlong = std::exchange(m_pending, QByteArray());
                    handOut(overlong, onPiece);
                }
                return;
            }
            m_pending.append(arrival.data(), firstLineEnd);
        }
        // The line before that CR LF: the rest plus what this arrival adds to it. The stream
        // then goes on one byte past the CR, at its LF.
        const QByteArray line = std::exchange(m_pending, QByteArray());
        if (!line.isEmpty() && !handOut(line, onPiece))
            return;
        start = firstLineEnd < 0 ? 0 : firstLineEnd + 1;
    }

    const QByteArrayView rest = arrival.sliced(start);
    bool cleared = false;
    const qsizetype restStart = SplitTerminated(rest, kLineEnd, [&](QByteArrayView piece) {
        cleared = !handOut(piece, onPiece);
        return !cleared;
    });
    if (cleared)
        return;
    const QByteArrayView remainder = rest.sliced(restStart);
    if (remainder.size() > kMaxPendingLineBytes)
        handOut(remainder, onPiece);
    else
        m_pending = remainder.toByteArray();
}

void LineBuffer::clear()
{
    m_pending.clear();
    ++m_streamId;
}
