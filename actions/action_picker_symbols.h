// Symbols by the names the action catalogue and the voice views use ("keyboard", "mic.fill"),
// drawn from the desktop's icon theme in one colour, with a drawn stand-in when the theme has
// none, so no symbol place is ever blank. Also the few palette colours these views share.
#pragma once

#include <string_view>

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace padlark::actions {

// The theme icon for the symbol; a null icon when the theme has none of its names.
QIcon themeIconForSymbol(std::string_view symbol);

// Draws the symbol, square and centred in `box`, in one colour.
void paintSymbol(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color);

// The symbol as a picture of `side` logical pixels at the device pixel ratio.
QPixmap symbolPixmap(std::string_view symbol, int side, const QColor& color, qreal dpr = 1.0);
// An icon whose pixmaps are the symbol in `color` (for menus and buttons).
QIcon symbolIcon(std::string_view symbol, const QColor& color);

// Text of lesser importance (hints, dimmed values).
QColor secondaryColor(const QPalette& palette);
// The desktop's accent (selection) colour.
QColor accentColor(const QPalette& palette);
// The text colour at an opacity, for hairlines and light fills.
QColor primaryColor(const QPalette& palette, double opacity = 1.0);

}  // namespace padlark::actions
