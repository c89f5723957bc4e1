#include "app/tray_icon.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>

#include "ui/symbols.h"

namespace padlark::app {

namespace {
const QColor kGlyph(0xF4, 0xF4, 0xF4);
const QColor kOutline(0x1A, 0x1A, 0x1A);
constexpr double kDisabledOpacity = 0.45;
}  // namespace

QImage trayIconImage(std::string_view symbol, int side, bool disabled) {
    // The glyph a little smaller than the square, so the outline has room at the edges.
    const int outline = std::max(1, side / 16);
    const int inner = side - 2 * outline;
    const QPixmap dark = padlark::ui::symbolPixmap(symbol, {inner, inner}, kOutline);
    const QPixmap light = padlark::ui::symbolPixmap(symbol, {inner, inner}, kGlyph);

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(disabled ? kDisabledOpacity : 1.0);
    // The outline: the dark glyph stamped around the light one.
    for (int dx = -outline; dx <= outline; ++dx)
        for (int dy = -outline; dy <= outline; ++dy)
            if (dx || dy) p.drawPixmap(outline + dx, outline + dy, dark);
    p.drawPixmap(outline, outline, light);
    return image;
}

QIcon trayIcon(std::string_view symbol, bool disabled) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(trayIconImage(symbol, side, disabled)));
    return icon;
}

}  // namespace padlark::app
