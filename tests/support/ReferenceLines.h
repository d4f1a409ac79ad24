#pragma once
// The line rules of a server's stream, written out one byte at a time and apart from
// the program's own splitting, for tests to compare a streaming splitter with: a CR LF
// ends the piece before its CR and the next piece starts at its LF; empty pieces are
// not handed out; after an arrival, a rest longer than the bound is handed out whole
// and the stream starts afresh.
#include <QByteArray>
#include <QByteArrayList>

class ReferenceLines {
public:
    explicit ReferenceLines(qsizetype maxRestBytes) : m_maxRestBytes(maxRestBytes) {}

    void append(const QByteArray& arrival)
    {
        for (const char c : arrival) {
            if (c == '\n' && m_rest.endsWith('\r')) {
                m_rest.chop(1);
                if (!m_rest.isEmpty())
                    m_pieces.append(m_rest);
                m_rest = "\n";
            } else {
                m_rest += c;
            }
        }
        if (m_rest.size() > m_maxRestBytes) {
            m_pieces.append(m_rest);
            m_rest.clear();
        }
    }
    const QByteArrayList& pieces() const { return m_pieces; }
    // What waits for its CR LF.
    const QByteArray& rest() const { return m_rest; }

private:
    const qsizetype m_maxRestBytes;
    QByteArrayList m_pieces;
    QByteArray m_rest;
};
