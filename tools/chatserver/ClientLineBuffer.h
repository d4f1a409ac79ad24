#pragma once

// Cuts a byte stream into lines. A line ends at CR or at LF, so CR LF, a lone LF
// and a lone CR all end one; the empty lines this makes are dropped, as the server
// ignores empty lines anyway. Bytes are kept as they are. The partial line held
// between calls is bounded: a line longer than maxLineBytes is dropped whole, as a
// real server drops a line that does not fit its packet. Time is linear in the input.
#include <QByteArray>
#include <QByteArrayList>

class ClientLineBuffer {
public:
    static constexpr int kDefaultMaxLineBytes = 4096;

    explicit ClientLineBuffer(int maxLineBytes = kDefaultMaxLineBytes);

    // Appends the bytes and returns the lines they complete, in order, without
    // their line ends.
    QByteArrayList feed(const QByteArray& bytes);

    // Lines dropped so far for being longer than maxLineBytes.
    int droppedLines() const { return m_droppedLines; }
    int pendingBytes() const { return int(m_partial.size()); }

private:
    void endLine(QByteArrayList& lines);

    int m_maxLineBytes;
    QByteArray m_partial;
    bool m_overlong = false;
    int m_droppedLines = 0;
};
