#pragma once
// Reassembles one connection's byte stream into server lines: hands out, in order, the pieces
// that a CR LF split of everything received since the last clear() gives (each piece after a
// CR LF still starts with its LF), holding back the unterminated rest until its CR LF comes.
#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class LineBuffer {
public:
    // A rest longer than this without a CR LF is handed out as one piece, and the stream
    // starts afresh, so that a server that never ends its line cannot grow the buffer.
    static constexpr qsizetype kMaxPendingLineBytes = 64 * 1024;

    // Each piece is a view that is valid only during the call. onPiece may call clear(); the
    // rest of the arrival then belongs to the stream that was dropped and is not handed out.
    // onPiece must not call append() on this buffer.
    // Memory: the held bytes stay within kMaxPendingLineBytes plus one arrival.
    void append(QByteArrayView arrival, const std::function<void(QByteArrayView piece)>& onPiece);

    // Drops the held-back rest and starts a new stream.
    void clear();

    // The held-back rest: the start of the line still waiting for its CR LF (with the LF of
    // the CR LF before it), such as a prompt that the server ends with no line end. Valid
    // until the next append() or clear().
    QByteArrayView pending() const { return m_pending; }

private:
    bool handOut(QByteArrayView piece, const std::function<void(QByteArrayView)>& onPiece);

    QByteArray m_pending;
    QByteArray m_line;
    // Changes on every clear(), so that append() notices a clear() made by onPiece.
    quint64 m_streamId = 0;
};
