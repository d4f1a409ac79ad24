/*
 * Decodes server bytes as UTF-8 with a per-byte Latin-1 fallback, and counts pane characters as
 * code points over QString's UTF-16 units.
 */
#include "ui/PaneText.h"

namespace {
// Length of the valid UTF-8 sequence starting at bytes[i], or 0 if none.
// Rejects overlong forms, surrogates and code points above U+10FFFF.
int validSequenceLength(QByteArrayView bytes, qsizetype i, char32_t& codePoint)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    int length;
    char32_t min;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values
    // above U+10FFFF, so they fall to the final branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        min = 0x80;
        codePoint = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        min = 0x800;
        codePoint = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        min = 0x10000;
        codePoint = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is invalid, so each of its bytes then becomes one
    // Latin-1 character.
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // For E2 82 AC: 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    // An overlong form such as E0 80 80 decodes to 0, below the 0x800 minimum, and is rejected.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}
} // namespace

QString decodePaneBytes(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const int length = validSequenceLength(bytes, i, codePoint);
        if (length == 0) {
            // A byte that starts no valid sequence becomes the character of the same value, so
            // 0xE9 alone gives U+00E9.
            out.append(QChar(b)); // Latin-1
            ++i;
            continue;
        }
        const char32_t units[1] = {codePoint};
        out.append(QString::fromUcs4(units, 1));
        i += length;
    }
    return out;
}

int paneCharCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate after a high one completes a pair already counted; a lone surrogate of
        // either kind still counts as one.
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++count;
    }
    return count;
}
