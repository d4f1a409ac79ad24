/*
 * Swaps red and blue bytes: 0x0000FF becomes 0xFF0000.
 */
#include "ui/PaneColour.h"

namespace PaneColour {
quint32 toRgb(qint32 bgr)
{
    const auto v = static_cast<quint32>(bgr);
    return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}
} // namespace PaneColour
