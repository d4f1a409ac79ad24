#pragma once
// The chat panes' colours are 0xBBGGRR values (ChatColour); the toolkit's are
// 0xRRGGBB.
#include <QtGlobal>

namespace PaneColour {
// 0xBBGGRR to 0xRRGGBB; the top byte is dropped.
quint32 toRgb(qint32 bgr);
} // namespace PaneColour
