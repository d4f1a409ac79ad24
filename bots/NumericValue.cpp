#include "bots/NumericValue.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Reads the text one significant character at a time; with SkipTabsAndLineFeeds a tab or LF
// is never significant, wherever it stands.
class Cursor {
public:
    Cursor(QByteArrayView text, NumberLayout layout)
        : m_text(text)
        , m_skipBlanks(layout == NumberLayout::SkipTabsAndLineFeeds)
    {}

    // The next significant character, or -1 at the end.
    int peek()
    {
        while (m_skipBlanks && m_next < m_text.size() && (m_text[m_next] == '\t' || m_text[m_next] == '\n'))
            ++m_next;
        return m_next < m_text.size() ? static_cast<unsigned char>(m_text[m_next]) : -1;
    }
    void take() { m_end = ++m_next; }
    // One past the last character taken: trailing skipped characters are not part of the number.
    qsizetype end() const { return m_end; }

    struct Mark {
        qsizetype next, end;
    };
    Mark mark() const { return {m_next, m_end}; }
    void reset(Mark m)
    {
        m_next = m.next;
        m_end = m.end;
    }

private:
    QByteArrayView m_text;
    bool m_skipBlanks;
    qsizetype m_next = 0;
    qsizetype m_end = 0;
};

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(int c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The characters that make up the number, gathered for std::from_chars (which is
// locale-independent, unlike strtod under a QCoreApplication that has called setlocale).
using Digits = QVarLengthArray<char, 64>;

NumberScan finish(const Digits& digits, Cursor& cursor, std::chars_format format, bool overflowWhenOutOfRange)
{
    NumberScan scan;
    scan.found = true;
    scan.length = cursor.end();
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports underflow the same way; a number too small for a double is 0.
        scan.outOfRange = overflowWhenOutOfRange;
        return scan;
    }
    scan.value = value;
    return scan;
}

// The general readers stay out of line, so that the plain-integer path of scanNumber, taken for
// nearly every server line, does not pay for their stack frame.
Q_NEVER_INLINE NumberScan scanRadix(Cursor& cursor)
{
    cursor.take(); // '&'
    const int marker = cursor.peek();
    const bool hex = marker == 'H' || marker == 'h';
    if (!hex && marker != 'O' && marker != 'o')
        return {};
    cursor.take();
    Digits digits;
    if (hex) {
        for (int c = cursor.peek(); hexDigit(c) >= 0; c = cursor.peek()) {
            digits.append(char(c));
            cursor.take();
        }
        if (digits.isEmpty())
            return {};
        return finish(digits, cursor, std::chars_format::hex, true);
    }
    // from_chars has no octal form for doubles; each step scales by 8 exactly and adds a digit.
    double value = 0;
    bool any = false;
    for (int c = cursor.peek(); c >= '0' && c <= '7'; c = cursor.peek()) {
        value = value * 8 + (c - '0');
        any = true;
        cursor.take();
    }
    if (!any)
        return {};
    NumberScan scan;
    scan.found = true;
    scan.length = cursor.end();
    scan.outOfRange = std::isinf(value);
    scan.value = scan.outOfRange ? 0 : value;
    return scan;
}

constexpr qint64 kExponentCap = qint64(1) << 40; // far beyond any double; keeps the sums from overflowing

Q_NEVER_INLINE NumberScan scanDecimal(Cursor& cursor)
{
    Digits digits;
    if (cursor.peek() == '+' || cursor.peek() == '-') {
        if (cursor.peek() == '-')
            digits.append('-');
        cursor.take();
    }
    // Enough to tell an overflow from an underflow when from_chars reports either: the decimal
    // exponent of the leading significant digit.
    qint64 significantIntDigits = 0;
    qint64 leadingFractionZeros = 0;
    bool nonZeroSeen = false;
    qint64 intDigits = 0;
    for (int c = cursor.peek(); isDigit(c); c = cursor.peek()) {
        digits.append(char(c));
        nonZeroSeen = nonZeroSeen || c != '0';
        significantIntDigits += nonZeroSeen;
        ++intDigits;
        cursor.take();
    }
    qint64 fractionDigits = 0;
    if (cursor.peek() == '.') {
        digits.append('.');
        cursor.take();
        for (int c = cursor.peek(); isDigit(c); c = cursor.peek()) {
            digits.append(char(c));
            nonZeroSeen = nonZeroSeen || c != '0';
            leadingFractionZeros += !nonZeroSeen;
            ++fractionDigits;
            cursor.take();
        }
    }
    if (intDigits == 0 && fractionDigits == 0)
        return {};

    qint64 exponent = 0;
    const int letter = cursor.peek();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        // An exponent letter without digits is not part of the number: "1e" reads as 1.
        const Cursor::Mark beforeLetter = cursor.mark();
        cursor.take();
        bool negativeExponent = false;
        if (cursor.peek() == '+' || cursor.peek() == '-') {
            negativeExponent = cursor.peek() == '-';
            cursor.take();
        }
        if (isDigit(cursor.peek())) {
            digits.append('e');
            if (negativeExponent)
                digits.append('-');
            for (int c = cursor.peek(); isDigit(c); c = cursor.peek()) {
                digits.append(char(c));
                exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
                cursor.take();
            }
            if (negativeExponent)
                exponent = -exponent;
        } else {
            cursor.reset(beforeLetter);
        }
    }

    const qint64 leadingExponent =
        significantIntDigits > 0 ? exponent + significantIntDigits - 1 : exponent - leadingFractionZeros - 1;
    return finish(digits, cursor, std::chars_format::general, leadingExponent > 0);
}

} // namespace

NumberScan scanNumber(QByteArrayView text, NumberLayout layout)
{
    NumberScan scan;
    if (scanPlainInteger(text, scan))
        return scan;
    Cursor cursor(text, layout);
    if (cursor.peek() == '&')
        return scanRadix(cursor);
    return scanDecimal(cursor);
}

double numericValue(QByteArrayView word)
{
    const NumberScan scan = scanNumber(word);
    return scan.outOfRange ? 0 : scan.value;
}
