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

// The part of a line that a quote shows, and whether the line goes on beyond it.
struct QuotedPart {
    QByteArrayView shown;
    bool cut;
};

QuotedPart quotedPart(QByteArrayView line)
{
    if (line.startsWith('\n'))
        line = line.sliced(1);
    if (line.size() <= kMaxQuotedBytes)
        return {line, false};
    qsizetype end = kMaxQuotedBytes;
    while (end > kMaxQuotedBytes - kMaxContinuationBytes && isUtf8Continuation(line[end]))
        --end;
    return {line.first(end), true};
}

} // namespace

QByteArray quoteServerLine(QByteArrayView line, const PasswordMask& mask)
{
    const QuotedPart part = quotedPart(line);
    // Masked before the control bytes are replaced, so that a password holding one is
    // still recognised.
    const QByteArray shown = mask.apply(part.shown);
    QByteArray quote;
    quote.reserve(shown.size() + 3);
    for (char c : shown)
        quote.append(isControl(c) ? '?' : c);
    if (part.cut)
        quote.append("...");
    return quote;
}

bool quoteCutMayReveal(QByteArrayView line, const PasswordMask& mask)
{
    const QuotedPart part = quotedPart(line);
    return part.cut && mask.endsWithStartOfPassword(mask.apply(part.shown));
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
