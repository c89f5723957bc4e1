/*
 * Paints the animated pad picture. setSettings and setTouch store their input, and updateTargets
 * then turns the PadGeometry answers into targets for the AnimatedValues. Each of those values
 * calls update() as it moves. When the view is hidden, updateTargets jumps straight to the targets
 * so nothing animates off screen. paintEvent reads only the current animated values plus settings_
 * and touch_. It paints in layers: the shadow and base, then the page's overlay and the dot
 * clipped to the surface shape, and the rim last.
 */
#include "settings_window/pad_view.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
// These are indexed by zone − 1, so the order up, down, left, right must match zones 1..4 in
// activeZone.
const std::array<std::string_view, 4> kChevrons = {"chevron.up", "chevron.down", "chevron.left", "chevron.right"};

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(opacity, 0.0, 1.0))); }
QColor gray(double level) { return QColor::fromRgbF(float(level), float(level), float(level), 1); }

// Blends every channel, alpha included, linearly. t is clamped, so 0 gives a and 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A symbol drawn at a font size in points: the glyph box is about as tall as the font size.
void symbolAt(QPainter& p, QPointF center, double points, std::string_view symbol, const QColor& color) {
    paintSymbol(p, QRectF(center.x() - points / 2, center.y() - points / 2, points, points), symbol, color);
}

// There are three levels: 0.75 under the finger, 0.35 when scrolling is on, and a faint 0.08 when
// it is off.
double scrollAlphaFor(bool on, bool active) { return active ? 0.75 : on ? 0.35 : 0.08; }
}  // namespace

PadView::PadView(PadMode mode, QWidget* parent)
    : QWidget(parent),
      mode_(mode),
      chevrons_{AnimatedValue(this, 0, [this] { update(); }), AnimatedValue(this, 0, [this] { update(); }),
                AnimatedValue(this, 0, [this] { update(); }), AnimatedValue(this, 0, [this] { update(); })},
      middleActive_(this, 0, [this] { update(); }),
      scrollAlpha_(this, 0.35, [this] { update(); }),
      dotPressed_(this, 0, [this] { update(); }),
      dotOpacity_(this, 0, [this] { update(); }),
      ripple_(this, 0, [this] { update(); }),
      centerHalf_(this, 0.22, [this] { update(); }),
      stripStart_(this, 0.95, [this] { update(); }),
      squareness_(this, 1, [this] { update(); }) {
    setFixedSize(int(kSide) + 2 * kMargin, int(kSide) + 2 * kMargin);
    setAccessibleName(QStringLiteral("Live view of the remote's touch surface"));
    // Without animation, the first paint already shows the targets for the default settings and
    // touch.
    updateTargets(false);
}

void PadView::setSettings(const PadSettings& settings) {
    settings_ = settings;
    updateTargets(isVisible());
}

void PadView::setTouch(const PadTouch& touch) {
    // The first report only sets the baseline tick. A ripple starts only when a later report's
    // tapTick differs.
    const bool newTap = seenTouch_ ? touch.tapTick != touch_.tapTick : false;
    touch_ = touch;
    seenTouch_ = true;
    if (newTap && touch.pid == settings_.selected) {
        // The ripple restarts from its small, bright state. When the view is hidden it jumps to 1,
        // the grown and faded end, so an old ripple never shows on return.
        ripple_.jumpTo(0);
        if (isVisible()) ripple_.animateTo(1, Motion::easeOut(0.5));
        else ripple_.jumpTo(1);
    }
    updateTargets(isVisible());
}

void PadView::updateTargets(bool animate) {
    auto go = [animate](AnimatedValue& v, double target, const Motion& m) {
        if (animate) v.animateTo(target, m);
        else v.jumpTo(target);
    };
    const auto zone = PadGeometry::activeZone(settings_, touch_);
    // Exactly one chevron, or the middle zone, is lit at a time, because activeZone returns a
    // single zone or none.
    for (int z = 1; z <= 4; ++z) go(chevrons_[z - 1], zone == z ? 1 : 0, Motion::spring(0.18));
    go(middleActive_, zone == 0 ? 1 : 0, Motion::spring(0.18));
    if (settings_.round)
        go(scrollAlpha_, scrollAlphaFor(PadGeometry::ringOn(settings_), PadGeometry::ringActive(settings_, touch_)),
           Motion::spring(0.18));
    else
        go(scrollAlpha_, scrollAlphaFor(PadGeometry::stripOn(settings_), PadGeometry::stripActive(settings_, touch_)),
           Motion::spring(0.18));
    go(dotPressed_, PadGeometry::dotPressed(settings_, touch_) ? 1 : 0, Motion::spring(0.12));
    go(dotOpacity_, PadGeometry::dotShown(settings_, touch_) ? 1 : 0, Motion::easeOut(0.12));
    // The setting-driven shapes (middle size, strip start, squareness) also animate, so editing a
    // setting morphs the picture instead of snapping it.
    go(centerHalf_, PadGeometry::middleHalf(settings_), Motion::spring(0.25));
    go(stripStart_, PadGeometry::stripStart(settings_), Motion::spring(0.25));
    go(squareness_, PadGeometry::squareMiddle(settings_) ? 1 : 0, Motion::spring(0.25));
    update();
}

QPainterPath PadView::surfacePath() const {
    QPainterPath path;
    const QRectF r(0, 0, kSide, kSide);
    // A round remote's surface is a circle. Any other remote gets a rounded square with 13%
    // corners.
    if (settings_.round) path.addEllipse(r);
    else path.addRoundedRect(r, 0.13 * kSide, 0.13 * kSide);
    return path;
}

void PadView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kMargin, kMargin);
    const QPainterPath surface = surfacePath();
    paintBase(p, surface);
    p.save();
    // The clip keeps the overlays and the dot inside the surface shape. The save and restore
    // around it let the rim below be drawn without the clip.
    p.setClipPath(surface);
    switch (mode_) {
        case PadMode::Zones: paintZones(p); break;
        case PadMode::Scroll: settings_.round ? paintRing(p) : paintStrip(p); break;
        case PadMode::Gestures: paintGestures(p); break;
        // Pointer mode draws no overlay, only the dot.
        case PadMode::Pointer: break;
    }
    paintDot(p);
    p.restore();
    // The outline last, so overlays never cover the rim.
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(surface);
}

void PadView::paintBase(QPainter& p, const QPainterPath& surface) {
    // A soft shadow five points below: stacked, slightly larger copies of the shape.
    p.save();
    p.setPen(Qt::NoPen);
    // The largest, faintest copy is drawn first. For i = 10 the shape grows by 9 points and its
    // alpha is 0.028 × (1 − 10/11) ≈ 0.0025. For i = 1 it grows by 0.9 and its alpha is ≈ 0.025.
    // The stacked copies darken towards the edge.
    for (int i = 10; i >= 1; --i) {
        const double grow = i * 0.9;
        QTransform t;
        // Scaling happens about the centre shifted 5 points down, so each copy grows evenly around
        // the shadow's centre.
        t.translate(kSide / 2, kSide / 2 + 5);
        t.scale((kSide + 2 * grow) / kSide, (kSide + 2 * grow) / kSide);
        t.translate(-kSide / 2, -kSide / 2);
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(0.28 / 10 * (1.0 - i / 11.0))));
        p.drawPath(t.map(surface));
    }
    QLinearGradient gradient(0, 0, 0, kSide);
    gradient.setColorAt(0, gray(0.2));
    gradient.setColorAt(1, gray(0.09));
    p.setBrush(gradient);
    p.drawPath(surface);
    p.restore();
}

void PadView::paintZones(QPainter& p) {
    const QColor accent = accentColor(palette());
    p.setPen(QPen(white(0.1), 1));
    p.drawLine(QPointF(0, 0), QPointF(kSide, kSide));
    p.drawLine(QPointF(kSide, 0), QPointF(0, kSide));

    const double c = centerHalf_.value();
    // This uses the same formula as PadGeometry::zoneReach but on the animated c, so the chevrons
    // glide along with the middle zone.
    const double reach = c * 0.5 + 0.75;
    for (int z = 1; z <= 4; ++z) {
        const double t = chevrons_[z - 1].value();
        const QColor color = mix(white(0.45), accent, t);
        // An active chevron turns accent-coloured and grows from 15 to about 20 points.
        symbolAt(p, PadGeometry::zoneCenter(z, reach), 15 * (1 + 0.35 * t), kChevrons[z - 1], color);
    }

    const double frame = 2 * c * kSide;
    const QRectF box(kSide / 2 - frame / 2, kSide / 2 - frame / 2, frame, frame);
    // Squareness 1 gives a 10-point corner. Squareness 0 gives a corner of half the frame, which
    // is a circle: 37.4 for c = 0.22.
    const double radius = 10 + (frame / 2 - 10) * (1 - std::clamp(squareness_.value(), 0.0, 1.0));
    QPainterPath middle;
    middle.addRoundedRect(box, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(gray(0.13));
    // The middle is painted three times: an opaque gray base, an accent wash whose alpha rises
    // from 0.18 to 0.5 while active, and the accent outline.
    p.drawPath(middle);
    p.setBrush(withAlpha(accent, 0.18 + (0.5 - 0.18) * middleActive_.value()));
    p.drawPath(middle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(accent, 0.9), 1.5));
    p.drawPath(middle);

    if (rippleVisible()) {
        const double k = std::clamp(ripple_.value(), 0.0, 1.0);
        // As the ripple runs from 0 to 1, it grows from 12 to 74 points across and fades from 0.9
        // to 0 opacity. A tapZone of 0 centres it on the middle, through zoneCenter's default
        // case.
        const double d = 12 + (74 - 12) * k;
        p.setPen(QPen(white(0.9 * (1 - k)), 2));
        p.drawEllipse(PadGeometry::zoneCenter(touch_.tapZone, reach), d / 2, d / 2);
    }
}

void PadView::paintRing(QPainter& p) {
    const bool on = PadGeometry::ringOn(settings_);
    const double w = PadGeometry::ringWidth(settings_);
    const double line = std::max(w, 4.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(accentColor(palette()), scrollAlpha_.value()), line));
    // The rect is inset by half the line width, so the whole stroke stays inside the surface's
    // circle.
    p.drawEllipse(QRectF(line / 2, line / 2, kSide - line, kSide - line));
    // The arrow sits in the middle of the ring's band at the top of the picture.
    symbolAt(p, QPointF(kSide / 2, w / 2), 13, "arrow.clockwise", white(on ? 0.9 : 0.3));
}

void PadView::paintStrip(QPainter& p) {
    const bool on = PadGeometry::stripOn(settings_);
    // This mirrors PadGeometry::stripWidth but reads the animated start, so the strip slides as
    // the setting changes.
    const double s = std::max((1 - stripStart_.value()) * kSide, 6.0);
    const QRectF strip(kSide - s, 0, s, kSide);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accentColor(palette()), scrollAlpha_.value()));
    p.drawRect(strip);
    if (PadGeometry::stripShowsArrow(s))
        symbolAt(p, strip.center(), PadGeometry::stripArrowPoints(s), "arrow.up.and.down", white(on ? 0.9 : 0.3));
}

void PadView::paintGestures(QPainter& p) {
    const QColor color = white(0.4);
    const double gap = 26, small = 15, large = 22;
    // The total is 15 + 26 + 22 + 26 + 15 = 104. Starting at 85 − 52 = 33 centres the row of three
    // symbols.
    const double total = small + gap + large + gap + small;
    double x = kSide / 2 - total / 2;
    symbolAt(p, QPointF(x + small / 2, kSide / 2), small, "chevron.left.2", color);
    x += small + gap;
    symbolAt(p, QPointF(x + large / 2, kSide / 2), large, "hand.tap.fill", color);
    x += large + gap;
    symbolAt(p, QPointF(x + small / 2, kSide / 2), small, "chevron.right.2", color);
}

void PadView::paintDot(QPainter& p) {
    const double opacity = std::clamp(dotOpacity_.value(), 0.0, 1.0);
    // A fully faded dot is skipped, so its layers are not drawn at zero opacity.
    if (opacity <= 0) return;
    const QColor accent = accentColor(palette());
    const bool heavy = PadGeometry::dotHeavyEnough(settings_, touch_);
    const double pressed = std::clamp(dotPressed_.value(), 0.0, 1.0);
    // Pressing shrinks the dot by up to 18%.
    const double d = PadGeometry::dotDiameter(touch_) * (1 - 0.18 * dotPressed_.value());
    const QPointF c = PadGeometry::dotCenter(touch_);

    p.save();
    p.setOpacity(opacity);
    // Glow: accent while pressed, white for a counted touch, none for a light one.
    const QColor glow = pressed > 0.5 ? accent : white(heavy ? 0.55 : 0);
    const double blur = pressed > 0.5 ? 14 : 9;
    if (glow.alphaF() > 0) {
        QRadialGradient halo(c, d / 2 + blur);
        halo.setColorAt(0, withAlpha(glow, 0.8));
        // The middle colour stop falls at the dot's own edge, so the halo is strongest just
        // outside the dot and fades out over the blur distance.
        halo.setColorAt(d / 2 / (d / 2 + blur), withAlpha(glow, 0.5));
        halo.setColorAt(1, withAlpha(glow, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, d / 2 + blur, d / 2 + blur);
    }
    // A light touch has a transparent fill and shows only as the dashed ring. Pressing blends
    // either fill towards the accent colour.
    const QColor fill = mix(heavy ? white(0.92) : white(0), accent, pressed);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, d / 2, d / 2);
    if (!heavy) {
        QPen dashed(white(0.7), 1.5);
        dashed.setDashPattern({3 / 1.5, 3 / 1.5});  // Qt counts dashes in pen widths
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        // The ring is drawn 0.75 points inside, half the pen width, so the dashes stay within the
        // dot's outline.
        p.drawEllipse(c, d / 2 - 0.75, d / 2 - 0.75);
    }
    p.restore();
}

}  // namespace padlark::ui
