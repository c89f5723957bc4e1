// A live, to-scale picture of the selected remote's touch surface: the surface in the model's
// shape, the overlay of the page (tap zones, scroll ring or strip, gesture hint) and the finger
// on the remote as a dot. It writes nothing; the owner feeds it settings and touches.
#pragma once

#include <array>

#include <QWidget>

#include "settings_window/pad_geometry.h"
#include "ui/animation.h"

namespace padlark::ui {

class PadView final : public QWidget {
    Q_OBJECT
public:
    // The picture is kSide on a side; the margin leaves room for its shadow.
    static constexpr double kSide = PadGeometry::kSide;
    static constexpr int kMargin = 12;

    explicit PadView(PadMode mode, QWidget* parent = nullptr);

    PadMode mode() const { return mode_; }
    void setSettings(const PadSettings& settings);
    void setTouch(const PadTouch& touch);
    const PadSettings& settings() const { return settings_; }
    const PadTouch& touch() const { return touch_; }

    // Where the picture sits inside the widget.
    QRectF padRect() const { return QRectF(kMargin, kMargin, kSide, kSide); }
    // True while the tap ripple can be seen (after the first tap of the run).
    bool rippleVisible() const { return touch_.tapTick != 0; }
    double rippleProgress() const { return ripple_.value(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void updateTargets(bool animate);
    QPainterPath surfacePath() const;
    void paintBase(QPainter& p, const QPainterPath& surface);
    void paintZones(QPainter& p);
    void paintRing(QPainter& p);
    void paintStrip(QPainter& p);
    void paintGestures(QPainter& p);
    void paintDot(QPainter& p);

    PadMode mode_;
    PadSettings settings_;
    PadTouch touch_;
    bool seenTouch_ = false;

    std::array<AnimatedValue, 4> chevrons_;  // zones 1..4: 0 idle, 1 active
    AnimatedValue middleActive_;
    AnimatedValue scrollAlpha_;  // accent opacity of the ring or strip
    AnimatedValue dotPressed_;
    AnimatedValue dotOpacity_;
    AnimatedValue ripple_;       // 0: small and visible, 1: grown and faded
    AnimatedValue centerHalf_;   // c
    AnimatedValue stripStart_;   // e
    AnimatedValue squareness_;   // 1 square middle, 0 round
};

}  // namespace padlark::ui
