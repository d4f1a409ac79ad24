#pragma once
// The tray icon's three looks, drawn from the program's icon at each size a
// notification area asks for, so that the badges stay sharp from 16 to 48 pixels:
// the icon as it is (every account in its channel), with a small amber badge in its
// lower right corner (some account out of its channel), greyed with a red badge (none
// in its channel).
#include "ui/TrayLook.h"

#include <QIcon>
#include <QImage>

namespace TrayLookIcon {
// The sizes drawn, in pixels, square.
constexpr int kSizesPx[] = {16, 22, 24, 32, 48};

QImage draw(TrayLook look, const QImage& programIcon, int sizePx);
QIcon icon(TrayLook look, const QImage& programIcon);
} // namespace TrayLookIcon
