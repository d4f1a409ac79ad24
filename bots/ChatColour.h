#pragma once
// The colours of the entries a session writes. Every colour in the program is a
// 24-bit value in the order blue, green, red (0xBBGGRR).
#include <QtGlobal>

namespace ChatColour {
constexpr qint32 kRed = 0x0000FF;
constexpr qint32 kTeal = 0x808000;
constexpr qint32 kGreen = 0x49800D;
constexpr qint32 kCyan = 0xFFFF00;
constexpr qint32 kWhite = 0xFFFFFF;
} // namespace ChatColour
