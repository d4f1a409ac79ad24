#pragma once
// The send box's and the labels' colours, taken from the desktop's palette where they
// stay readable and replaced by black and white where they do not, so that no theme
// can make typed text or a caption disappear. Colours are 0xRRGGBB; a top byte
// given with them (QColor::rgb()'s alpha) is ignored.
#include <QtGlobal>

namespace ReadableColours {
// WCAG 2's least contrast ratio for normal text.
constexpr double kMinTextContrastRatio = 4.5;
// WCAG 2's least contrast ratio for the parts of a control, here the caret.
constexpr double kMinCaretContrastRatio = 3.0;
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kWhite = 0xFFFFFF;

struct ColourPair {
    quint32 background;
    quint32 text;
};

// WCAG 2 relative luminance of a 24-bit sRGB colour: 0 for black, 1 for white.
double relativeLuminance(quint32 rgb);
// WCAG 2 contrast ratio of two colours, from 1 (equal) to 21 (black and white), in
// either order.
double contrastRatio(quint32 a, quint32 b);

// The send box: white text on the palette's menu-text colour when both that text and
// the caret (painted as the inverse of the pixels beneath it) are readable on it;
// white on black otherwise.
ColourPair sendBoxColours(quint32 menuText);
// The labels: the palette's highlighted-text colour on black when readable, white on
// black otherwise.
ColourPair labelColours(quint32 highlightedText);
} // namespace ReadableColours
