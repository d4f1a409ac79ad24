#include "ui/ReadableColours.h"

#include <algorithm>
#include <cmath>

namespace ReadableColours {
namespace {
// One 8-bit sRGB channel, undone from its gamma curve.
double linearChannel(quint32 value8)
{
    const double c = value8 / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance(quint32 rgb)
{
    return 0.2126 * linearChannel((rgb >> 16) & 0xFF) + 0.7152 * linearChannel((rgb >> 8) & 0xFF) +
           0.0722 * linearChannel(rgb & 0xFF);
}

double contrastRatio(quint32 a, quint32 b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ColourPair sendBoxColours(quint32 menuText)
{
    menuText &= kWhite;
    // QLineEdit's caret ignores the text colour: the raster engine inverts what lies
    // under it, which a mid grey leaves about as grey as it was.
    const quint32 caret = ~menuText & kWhite;
    const bool readable = contrastRatio(menuText, kWhite) >= kMinTextContrastRatio &&
                          contrastRatio(menuText, caret) >= kMinCaretContrastRatio;
    return {readable ? menuText : kBlack, kWhite};
}

ColourPair labelColours(quint32 highlightedText)
{
    highlightedText &= kWhite;
    const bool readable = contrastRatio(highlightedText, kBlack) >= kMinTextContrastRatio;
    return {kBlack, readable ? highlightedText : kWhite};
}
} // namespace ReadableColours
