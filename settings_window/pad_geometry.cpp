/*
 * Turns a profile's setting texts and the latest touch report into the pad picture's geometry.
 * Each text is parsed as a number and falls back to a fixed value when it does not parse, and the
 * fallbacks agree with each other: zoneReach's 0.86 is 0.22 × 0.5 + 0.75, and ringWidth's 0.14 is
 * 0.5 − 0.36. Touch coordinates run 0..1 with y growing upwards, so positions in the picture flip
 * y.
 */
#include "settings_window/pad_geometry.h"

#include "settings/setting_values.h"

#include <algorithm>
#include <cmath>

namespace padlark::ui {

using padlark::settings::parseNumber;

double PadGeometry::zoneReach(const PadSettings& s) {
    // For example, c = 0.3 gives p = 0.15 + 0.75 = 0.9, which puts zone 2's centre at y = 0.9 ×
    // side.
    if (auto c = parseNumber(s.center_size)) return *c * 0.5 + 0.75;
    return 0.86;
}

QPointF PadGeometry::zoneCenter(int zone, double p, double side) {
    switch (zone) {
        case 1: return {side / 2, (1 - p) * side};
        case 2: return {side / 2, p * side};
        case 3: return {(1 - p) * side, side / 2};
        case 4: return {p * side, side / 2};
        default: return {side / 2, side / 2};
    }
}

double PadGeometry::middleHalf(const PadSettings& s) { return parseNumber(s.center_size).value_or(0.22); }

double PadGeometry::minTouchSize(const PadSettings& s) { return parseNumber(s.min_touch_size).value_or(0.0); }

bool PadGeometry::touchCounts(const PadSettings& s, const PadTouch& t) {
    return t.fingers > 0 && t.pid == s.selected && t.size >= minTouchSize(s);
}

std::optional<int> PadGeometry::activeZone(const PadSettings& s, const PadTouch& t) {
    if (!touchCounts(s, t)) return std::nullopt;
    const double dx = t.x - 0.5, dy = t.y - 0.5, c = middleHalf(s);
    if (squareMiddle(s)) {
        if (std::abs(dx) < c && std::abs(dy) < c) return 0;
    } else if (std::sqrt(dx * dx + dy * dy) < c) {
        return 0;
    }
    // Outside the middle zone, the larger offset picks the axis, and a tie goes to the vertical
    // zones. A touch at (0.8, 0.6) gives dx 0.3 and dy 0.1, so it lands in zone 4.
    if (std::abs(dx) > std::abs(dy)) return dx > 0 ? 4 : 3;
    // Touch y grows upwards, so dy > 0 is the upper zone 1, whose centre zoneCenter puts near the
    // picture's top.
    return dy > 0 ? 1 : 2;
}

double PadGeometry::ringRadius(const PadSettings& s) { return parseNumber(s.circle_min_radius).value_or(0.36); }

double PadGeometry::ringWidth(const PadSettings& s, double side) {
    if (auto r = parseNumber(s.circle_min_radius)) return (0.5 - *r) * side;
    return 0.14 * side;
}

double PadGeometry::ringLineWidth(const PadSettings& s, double side) { return std::max(ringWidth(s, side), 4.0); }

bool PadGeometry::ringActive(const PadSettings& s, const PadTouch& t) {
    if (!ringOn(s) || !touchCounts(s, t)) return false;
    const double dx = t.x - 0.5, dy = t.y - 0.5;
    // The ring covers every point at or beyond ringRadius from the centre, reaching out to the
    // rim.
    return std::sqrt(dx * dx + dy * dy) >= ringRadius(s);
}

double PadGeometry::stripStart(const PadSettings& s) { return parseNumber(s.edge_scroll_x).value_or(0.95); }

double PadGeometry::stripWidth(const PadSettings& s, double side) {
    const double g = 1 - parseNumber(s.edge_scroll_x).value_or(0.95);
    // With the default 0.95, the strip is 0.05 × 170 = 8.5 points wide. The 6-point floor keeps
    // even a very narrow strip visible.
    return std::max(g * side, 6.0);
}

double PadGeometry::stripArrowPoints(double stripWidth) { return std::min(0.7 * stripWidth, 13.0); }

bool PadGeometry::stripActive(const PadSettings& s, const PadTouch& t) {
    return stripOn(s) && touchCounts(s, t) && t.x >= stripStart(s);
}

// size is capped at 3, so the diameter runs from 20 to 47 points.
double PadGeometry::dotDiameter(const PadTouch& t) { return std::min(t.size, 3.0) * 9 + 20; }

QPointF PadGeometry::dotCenter(const PadTouch& t, double side) { return {t.x * side, (1 - t.y) * side}; }

}  // namespace padlark::ui
