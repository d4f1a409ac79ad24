#include "desktop/NoticeText.h"

QString NoticeText::plain(QByteArrayView text, int maxChars)
{
    const QString decoded = QString::fromUtf8(text);
    QString out;
    out.reserve(qMin(decoded.size(), qsizetype(maxChars)) + 3);
    int chars = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (chars == maxChars) {
            out += QLatin1String("...");
            break;
        }
        const QChar c = decoded.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
            // A surrogate pair is one character: never cut between its halves.
            if (c.isHighSurrogate() && i + 1 < decoded.size() && decoded.at(i + 1).isLowSurrogate())
                out += decoded.at(++i);
        }
        ++chars;
    }
    return out;
}

QString NoticeText::bodyMarkup(const QString& plainText)
{
    QString out;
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
