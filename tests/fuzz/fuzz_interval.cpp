// Arbitrary text as an Interval setting and as a server line's first word. Whatever the text,
// convertInterval gives nothing or a period in 0..65535, and numericValue a finite number; for
// the texts that the C library can read too (plain decimal, hexadecimal and octal numbers),
// both must agree with it.
#include "FuzzCheck.h"

#include "bots/IntervalConversion.h"
#include "bots/NumericValue.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the decimal number [+-]digits[.digits][(E|e|D|d)[+-]digits] at the text's start,
// with at least one mantissa digit and the exponent taken only when it has digits; 0 if none.
std::size_t decimalLength(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i)
            ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return 0;
    if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// The C library's reading of a decimal number, with a D exponent written as E. nullopt when
// the magnitude overflows a double.
std::optional<double> libcDecimal(std::string_view number)
{
    std::string text(number);
    for (char& c : text) {
        if (c == 'D' || c == 'd')
            c = 'e';
    }
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value))
        return std::nullopt;
    return value;
}

// Length of the &H or &O number at the text's start (the marker and at least one digit of its
// radix), 0 if none.
std::size_t radixLength(std::string_view text)
{
    if (text.size() < 3 || text[0] != '&')
        return 0;
    const char marker = text[1];
    std::string_view digits;
    if (marker == 'H' || marker == 'h')
        digits = "0123456789abcdefABCDEF";
    else if (marker == 'O' || marker == 'o')
        digits = "01234567";
    else
        return 0;
    const std::size_t end = std::min(text.find_first_not_of(digits, 2), text.size());
    return end > 2 ? end : 0;
}

// The value of a whole radixLength() number with few enough significant digits to be exact
// in a double.
std::optional<double> exactRadix(std::string_view number)
{
    const int radix = number[1] == 'H' || number[1] == 'h' ? 16 : 8;
    std::string_view digits = number.substr(2);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > (radix == 16 ? 13u : 17u))
        return std::nullopt;
    return double(std::strtoull(std::string(digits).c_str(), nullptr, radix));
}

void checkNumericValue(std::string_view text)
{
    const NumberScan scan = scanNumber(QByteArrayView(text.data(), qsizetype(text.size())));
    const double value = numericValue(QByteArrayView(text.data(), qsizetype(text.size())));
    fuzzCheck(std::isfinite(value), "a word's numeric value is finite");
    fuzzCheck(scan.length >= 0 && std::size_t(scan.length) <= text.size(), "a number lies within its text");
    fuzzCheck(scan.found || (scan.value == 0 && scan.length == 0), "no number reads as 0");
    fuzzCheck(!scan.outOfRange || value == 0, "a number beyond a double reads as 0");

    if (text.find_first_of("\t\n") != std::string_view::npos)
        return; // skipped inside the number: the C library has no such reading
    if (const std::size_t length = radixLength(text)) {
        fuzzCheck(scan.found && std::size_t(scan.length) == length, "a radix number ends at its last digit");
        if (const std::optional<double> expected = exactRadix(text.substr(0, length)))
            fuzzCheck(value == *expected, "hexadecimal and octal words read as the C library reads them");
        return;
    }
    const std::size_t length = decimalLength(text);
    if (length == 0)
        return;
    fuzzCheck(scan.found && std::size_t(scan.length) == length, "a decimal number ends where its grammar ends");
    const std::optional<double> expected = libcDecimal(text.substr(0, length));
    if (!expected) {
        fuzzCheck(value == 0 && scan.outOfRange, "a decimal number beyond a double reads as 0");
    } else if (*expected != 0 && std::fabs(*expected) >= 0x1p-1022) {
        fuzzCheck(value == *expected, "a decimal number reads as the C library reads it");
    } else {
        // Below the normal range the reading may keep a subnormal value or flush it to 0.
        fuzzCheck(value == 0 || value == *expected, "a tiny decimal number reads as itself or 0");
    }
}

void checkInterval(std::string_view text)
{
    const std::optional<int> period = convertInterval(QByteArrayView(text.data(), qsizetype(text.size())));
    if (period)
        fuzzCheck(*period >= 0 && *period <= Timer::kMaxIntervalMs, "a period lies in 0..65535 ms");

    // Blanks around the number are allowed; the rest must be one number, nothing after it.
    std::string_view number = text;
    while (!number.empty() && (number.front() == ' ' || number.front() == '\t'))
        number.remove_prefix(1);
    while (!number.empty() && (number.back() == ' ' || number.back() == '\t'))
        number.remove_suffix(1);
    const bool decimal = !number.empty() && decimalLength(number) == number.size();
    const bool radix = !number.empty() && radixLength(number) == number.size();
    if (!decimal && !radix) {
        fuzzCheck(!period, "a text that is not one number gives no period");
        return;
    }
    const std::optional<double> value = decimal ? libcDecimal(number) : exactRadix(number);
    if (!value) {
        // A radix number with many significant digits is left unjudged: it is far out of range
        // for the check below, but not exact for the C library's reading above.
        if (decimal)
            fuzzCheck(!period, "a number beyond a double gives no period");
        return;
    }
    // Ties to even is the default rounding mode, which nearbyint follows.
    const double rounded = std::nearbyint(*value);
    if (rounded >= 0 && rounded <= Timer::kMaxIntervalMs)
        fuzzCheck(period == int(rounded), "a number in range gives its value rounded half to even");
    else
        fuzzCheck(!period, "a number out of range gives no period");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzCheck(std::fegetround() == FE_TONEAREST, "the rounding mode is the default");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkNumericValue(text);
    checkInterval(text);
    return 0;
}
