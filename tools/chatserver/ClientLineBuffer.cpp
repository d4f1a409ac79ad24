/*
 * Splits incoming bytes into lines. feed scans for CR or LF and appends each stretch to the
 * partial line kept between calls. endLine then emits the finished partial line, or counts it as
 * dropped if it overflowed. The overlong flag stays set across calls until that line's end
 * arrives.
 */
#include "ClientLineBuffer.h"

ClientLineBuffer::ClientLineBuffer(int maxLineBytes) : m_maxLineBytes(maxLineBytes)
{}

QByteArrayList ClientLineBuffer::feed(const QByteArray& bytes)
{
    QByteArrayList lines;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    // i runs up to size inclusive, so the tail after the last line end is still appended to
    // m_partial without ending a line.
    for (qsizetype i = 0; i <= size; ++i) {
        const bool atEnd = i == size;
        if (!atEnd && data[i] != '\r' && data[i] != '\n')
            continue;
        const qsizetype length = i - start;
        if (!m_overlong && m_partial.size() + length > m_maxLineBytes) {
            // Too long: forget it now, skip the rest of it up to its line end.
            m_partial.clear();
            m_partial.squeeze();
            m_overlong = true;
        }
        if (!m_overlong)
            m_partial.append(data + start, length);
        if (!atEnd)
            endLine(lines);
        start = i + 1;
    }
    return lines;
}

void ClientLineBuffer::endLine(QByteArrayList& lines)
{
    if (m_overlong) {
        m_overlong = false;
        ++m_droppedLines;
    } else if (!m_partial.isEmpty()) {
        lines.append(m_partial);
    }
    m_partial.clear();
}
