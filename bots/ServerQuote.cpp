#include "bots/ServerQuote.h"

#include <algorithm>

namespace {

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest UTF-8 sequence has three continuation bytes; text in a single-byte encoding
// may hold long runs of such bytes, which must not eat the quote.
constexpr qsizetype kMaxContinuationBytes = 3;

} // namespace

QByteArray quoteServerLine(QByteArrayView line)
{
    if (line.startsWith('\n'))
        line = line.sliced(1);
    const bool cut = line.size() > kMaxQuotedBytes;
    if (cut) {
        qsizetype end = kMaxQuotedBytes;
        while (end > kMaxQuotedBytes - kMaxContinuationBytes && isUtf8Continuation(line[end]))
            --end;
        line = line.first(end);
    }
    QByteArray quote;
    quote.reserve(line.size() + 3);
    for (char c : line)
        quote.append(isControl(c) ? '?' : c);
    if (cut)
        quote.append("...");
    return quote;
}

bool quoteMayReveal(QByteArrayView line, QByteArrayView secret)
{
    if (secret.isEmpty())
        return false;
    if (line.startsWith('\n'))
        line = line.sliced(1);
    const bool cut = line.size() > kMaxQuotedBytes;
    const QByteArrayView shown = line.first(std::min(line.size(), kMaxQuotedBytes));
    if (shown.contains(secret))
        return true;
    if (!cut)
        return false;
    // Bounded by the quote's length and the secret's: a few thousand comparisons.
    for (qsizetype n = std::min(secret.size() - 1, shown.size()); n > 0; --n) {
        if (shown.endsWith(secret.first(n)))
            return true;
    }
    return false;
}
