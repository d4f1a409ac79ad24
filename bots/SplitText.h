#pragma once
// Cuts server text into pieces at a delimiter, stepping one byte past the start of each
// match so that a CR LF split leaves the LF at the start of the next piece.
// Pieces are views into the text given; empty pieces are dropped.
#include <QByteArrayView>

#include <cstring>

// Index of the first occurrence of delimiter in text at or after from; -1 when there is none.
// An empty delimiter matches at from.
inline qsizetype findDelimiter(QByteArrayView text, QByteArrayView delimiter, qsizetype from)
{
    const qsizetype size = text.size();
    const qsizetype delimiterSize = delimiter.size();
    if (delimiterSize == 0)
        return from <= size ? from : -1;
    const char first = delimiter.front();
    const char* const data = text.data();
    // memchr on the first byte, then a compare of the rest: far faster than a byte loop on
    // the short delimiters used here, and still linear in the text for any delimiter.
    while (from <= size - delimiterSize) {
        const void* hit = std::memchr(data + from, first, size_t(size - delimiterSize - from + 1));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - data;
        if (std::memcmp(data + at + 1, delimiter.data() + 1, size_t(delimiterSize - 1)) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

// Hands every non-empty piece that ends at a delimiter to onPiece, in order, and returns the
// offset of the remainder that follows the last delimiter (text.size() when there is none).
// onPiece returns false to stop at once; the returned offset is then meaningless.
template <typename OnPiece>
qsizetype splitTerminated(QByteArrayView text, QByteArrayView delimiter, OnPiece&& onPiece)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype match = findDelimiter(text, delimiter, start);
        // An empty delimiter matches at the end too; the remainder there is empty anyway.
        if (match < 0 || match >= text.size())
            return start;
        if (match > start && !onPiece(text.sliced(start, match - start)))
            return start;
        start = match + 1;
    }
}
