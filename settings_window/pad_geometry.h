// The geometry of the pad picture: where the zones, the middle zone, the scroll ring or strip and
// the touch dot go for the selected remote's settings and the live touch. Plain functions of
// plain values, so the picture and its tests share one source of truth.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QPointF>

namespace padlark::ui {

enum class PadMode { Pointer, Zones, Scroll, Gestures };

// The settings the picture reads, as the selected profile's texts.
struct PadSettings {
    int selected = 0;
    bool round = false;
    std::string center_size;
    std::string square_center;
    std::string min_touch_size;
    std::string circle_scroll;
    std::string circle_min_radius;
    std::string edge_scroll;
    std::string edge_scroll_x;
};

// What the touch monitor last reported.
struct PadTouch {
    int pid = 0;
    int fingers = 0;
    double x = 0.5;
    double y = 0.5;
    double size = 0;
    int tapZone = 0;
    long long tapTick = 0;
    bool pressing = false;  // the surface's press-click (button 6) is held
};

struct PadGeometry {
    static constexpr double kSide = 170;

    // p: how far out the edge zones' centres sit (0.86 when center_size does not parse).
    static double zoneReach(const PadSettings& s);
    // Centre of zone 0..4 in the picture, y growing downwards.
    static QPointF zoneCenter(int zone, double reach, double side = kSide);
    // The middle zone's half-size c (0.22 when center_size does not parse).
    static double middleHalf(const PadSettings& s);
    static bool squareMiddle(const PadSettings& s) { return s.square_center != "0"; }
    // Side of the middle zone's frame: 2 × c × side.
    static double middleSide(const PadSettings& s, double side = kSide) { return 2 * middleHalf(s) * side; }

    static double minTouchSize(const PadSettings& s);
    // Heavy enough, on the selected remote, with a finger down.
    static bool touchCounts(const PadSettings& s, const PadTouch& t);
    // The zone under the finger, or none.
    static std::optional<int> activeZone(const PadSettings& s, const PadTouch& t);

    // Ring (round surface).
    static bool ringOn(const PadSettings& s) { return s.circle_scroll != "0"; }
    static double ringRadius(const PadSettings& s);  // 0.36 when it does not parse
    static double ringWidth(const PadSettings& s, double side = kSide);
    static double ringLineWidth(const PadSettings& s, double side = kSide);
    static bool ringActive(const PadSettings& s, const PadTouch& t);

    // Strip (other surfaces).
    static bool stripOn(const PadSettings& s) { return s.edge_scroll != "0"; }
    static double stripStart(const PadSettings& s);  // 0.95 when it does not parse
    static double stripWidth(const PadSettings& s, double side = kSide);
    static bool stripShowsArrow(double stripWidth) { return stripWidth > 12; }
    static double stripArrowPoints(double stripWidth);
    static bool stripActive(const PadSettings& s, const PadTouch& t);

    // Touch dot.
    static bool dotShown(const PadSettings& s, const PadTouch& t) { return t.fingers > 0 && t.pid == s.selected; }
    static bool dotPressed(const PadSettings& s, const PadTouch& t) { return t.pid == s.selected && t.pressing; }
    static bool dotHeavyEnough(const PadSettings& s, const PadTouch& t) { return t.size >= minTouchSize(s); }
    static double dotDiameter(const PadTouch& t);
    static QPointF dotCenter(const PadTouch& t, double side = kSide);
};

}  // namespace padlark::ui
