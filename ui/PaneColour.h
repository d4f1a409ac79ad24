#pragma once
// Colours of the chat panes. Every colour in the program is a 24-bit value in the
// order blue, green, red (0xBBGGRR); the view converts to the toolkit's 0xRRGGBB.
#include <QtGlobal>

namespace PaneColour {
constexpr qint32 kRed = 0x0000FF;
constexpr qint32 kTeal = 0x808000;
constexpr qint32 kGreen = 0x49800D;
constexpr qint32 kCyan = 0xFFFF00;
constexpr qint32 kWhite = 0xFFFFFF;

// 0xBBGGRR to 0xRRGGBB; the top byte is dropped.
quint32 toRgb(qint32 bgr);
}  // namespace PaneColour
