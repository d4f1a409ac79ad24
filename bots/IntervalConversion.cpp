#include "bots/IntervalConversion.h"

#include "bots/NumericValue.h"

#include <cmath>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Independent of the floating-point environment's rounding mode.
double roundHalfToEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2) == 0 ? below : below + 1;
}

} // namespace

std::optional<int> convertInterval(QByteArrayView text)
{
    const QByteArrayView number = trimmedBlanks(text);
    // Blanks inside the number would make "1 0" or "1<tab>0" read as 10; here they end it,
    // and whatever is left over makes the whole text not a number.
    const NumberScan scan = scanNumber(number, NumberLayout::Contiguous);
    if (!scan.found || scan.outOfRange || scan.length != number.size())
        return std::nullopt;
    // Checked before rounding so that huge values never meet the int conversion.
    if (!(scan.value > -1 && scan.value < Timer::kMaxIntervalMs + 1))
        return std::nullopt;
    const double rounded = roundHalfToEven(scan.value);
    if (rounded < 0 || rounded > Timer::kMaxIntervalMs)
        return std::nullopt;
    return static_cast<int>(rounded);
}
