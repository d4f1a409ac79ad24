#pragma once
// The numeric reading of a word as the server's event codes are read: a decimal number from
// the word's start (sign, digits, one point, exponent E/e or D/d), or &H/&O hexadecimal and
// octal; tab and LF skipped inside; anything else ends the number. Never throws.
#include <QByteArrayView>

struct NumberScan {
    double value = 0;        // 0 unless found and in range
    qsizetype length = 0;    // bytes from the text's start to the end of the number's last character
    bool found = false;      // the text starts with a number (at least one digit)
    bool outOfRange = false; // found, but its magnitude lies beyond a double
};

enum class NumberLayout {
    SkipTabsAndLineFeeds, // a tab or LF anywhere, even inside the number, is passed over
    Contiguous,           // a tab or LF ends the number like any other character
};

NumberScan scanNumber(QByteArrayView text, NumberLayout layout = NumberLayout::SkipTabsAndLineFeeds);

// The common case of an event code, inline because nearly every server line takes it: a few
// digits at the text's start, ended by its end or by a character that cannot continue a
// number (up to 15 digits are exact in a double). False, scan untouched, for anything else.
inline bool scanPlainInteger(QByteArrayView text, NumberScan& scan)
{
    constexpr qsizetype kMaxExactDigits = 15;
    const qsizetype limit = text.size() < kMaxExactDigits + 1 ? text.size() : kMaxExactDigits + 1;
    quint64 value = 0;
    qsizetype length = 0;
    for (; length < limit && text[length] >= '0' && text[length] <= '9'; ++length)
        value = value * 10 + quint64(text[length] - '0');
    if (length == 0 || length > kMaxExactDigits)
        return false;
    if (length < text.size()) {
        switch (text[length]) {
        case '.':
        case 'E':
        case 'e':
        case 'D':
        case 'd':
        case '\t':
        case '\n':
            return false;
        default:
            break;
        }
    }
    scan.found = true;
    scan.length = length;
    scan.value = double(value);
    return true;
}

// The value of the number that the word starts with; 0 when it starts with none or the
// number is out of a double's range. Linear in the word's length.
double numericValue(QByteArrayView word);
