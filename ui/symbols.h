// Symbols by the names the interface uses ("chevron.up", "gearshape.fill"): each maps to
// freedesktop icon names looked up in the desktop's icon theme, or to the remote pictures that
// ship with the program. Every symbol is drawn tinted in one colour, and a symbol the theme
// lacks is drawn by hand, so no symbol is ever blank.
#pragma once

#include <span>
#include <string_view>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace padlark::ui {

// The icon names tried for a symbol, in order; empty for a symbol the table does not know.
std::span<const std::string_view> iconNamesForSymbol(std::string_view symbol);

// The theme icon or shipped picture for the symbol; a null icon when none is found.
QIcon symbolIcon(std::string_view symbol);
// An icon whose pixmaps are the symbol drawn in `color` at whatever size a menu or button asks
// for (never null: a symbol the theme lacks is drawn by hand).
QIcon symbolIcon(std::string_view symbol, const QColor& color);

// The symbol as a single-colour picture of `size` logical pixels (at the device pixel ratio).
QPixmap symbolPixmap(std::string_view symbol, QSize size, const QColor& color, qreal dpr = 1.0);

// Draws the symbol into `box`, kept square and centred, in one colour.
void paintSymbol(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color);

// Picks an icon theme when the desktop names none (no desktop session, offscreen rendering).
// Looking a symbol up does this on first use; calling it early only settles it sooner.
void ensureIconTheme();

}  // namespace padlark::ui
