#include "window/TrayLookIcon.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace TrayLookIcon {

namespace {
const QColor kAmber(0xFF, 0xB0, 0x00);
const QColor kRed(0xE0, 0x1B, 0x24);
// A dark ring around the badge keeps it apart from the icon and from any panel.
const QColor kBadgeRing(0x10, 0x10, 0x10);

// Grey of the same lightness, and a little faded, as a disabled icon looks.
void greyOut(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int grey = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
            const int faded = (grey * 3 + 0x80) / 4;
            line[x] = qRgba(faded, faded, faded, qAlpha(pixel));
        }
    }
}

// A disc in the lower right corner, some 45 % of the icon across: at 16 px that is
// 7 px, big enough to see its colour.
void drawBadge(QImage& image, const QColor& colour)
{
    const int size = image.width();
    const int diameter = std::max(7, int(std::lround(size * 0.45)));
    const QRectF disc(size - diameter, size - diameter, diameter, diameter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBadgeRing);
    painter.drawEllipse(disc);
    const qreal ring = size >= 32 ? 1.5 : 1.0;
    painter.setBrush(colour);
    painter.drawEllipse(disc.adjusted(ring, ring, -ring, -ring));
}
} // namespace

QImage draw(TrayLook look, const QImage& programIcon, int sizePx)
{
    QImage image = programIcon.scaled(sizePx, sizePx, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    switch (look) {
    case TrayLook::kAllInChannel:
        break;
    case TrayLook::kSomeOut:
        drawBadge(image, kAmber);
        break;
    case TrayLook::kNoneInChannel:
        greyOut(image);
        drawBadge(image, kRed);
        break;
    }
    return image;
}

QIcon icon(TrayLook look, const QImage& programIcon)
{
    QIcon result;
    for (int size : kSizesPx)
        result.addPixmap(QPixmap::fromImage(draw(look, programIcon, size)));
    return result;
}

} // namespace TrayLookIcon
