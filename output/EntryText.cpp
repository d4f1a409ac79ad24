#include "output/EntryText.h"

#include "ui/PaneText.h"

namespace {
// Characters that a terminal acts on or that change how the line reads: the C0 and C1
// controls and DEL, the line and paragraph separators, and the bidirectional embeddings,
// overrides and isolates.
bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendEscaped(QString& out, char32_t c)
{
    if (c < 0x80)
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}
} // namespace

QString entryPieceText(QByteArrayView piece, bool endsEntry)
{
    if (endsEntry && piece.endsWith("\r\n"))
        piece.chop(2);
    return escapedForOneLine(decodePaneBytes(piece));
}

QString escapedForOneLine(const QString& text, Tabs tabs)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if ((tabs == Tabs::kKeep && c == QLatin1Char('\t')) || !needsEscape(c.unicode()))
            out += c;
        else
            appendEscaped(out, c.unicode());
    }
    return out;
}

QString entryText(QByteArrayView first, QByteArrayView second)
{
    if (second.isEmpty())
        return entryPieceText(first, true);
    return entryPieceText(first, false) + entryPieceText(second, true);
}
