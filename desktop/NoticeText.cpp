/*
 * Turns bytes from configuration or from servers into bounded one-line text, and escapes plain
 * text for a body that the server may read as markup.
 */
#include "desktop/NoticeText.h"

#include "output/EntryText.h"

QString NoticeText::plain(QByteArrayView text, int maxChars)
{
    const QString decoded = QString::fromUtf8(text);
    // end counts UTF-16 units and chars counts characters, so a surrogate pair counts once.
    // Example: with maxChars 2, over "a", an emoji and "b", the loop stops at end 3 and "..." is
    // added.
    qsizetype end = 0;
    for (int chars = 0; chars < maxChars && end < decoded.size(); ++chars) {
        // A surrogate pair is one character: never cut between its halves.
        const bool pair =
            decoded.at(end).isHighSurrogate() && end + 1 < decoded.size() && decoded.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    QString out = escapedForOneLine(decoded.first(end), Tabs::kEscape);
    if (end < decoded.size())
        out += QLatin1String("...");
    return out;
}

QString NoticeText::bodyMarkup(const QString& plainText)
{
    QString out;
    // Reserved at the input size; the escapes only make it longer.
    out.reserve(plainText.size());
    for (const QChar c : plainText) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}
