/*
 * Draws the touch-size meter. setValues stores the size and threshold and moves two animated
 * values, the fill width and the mark offset, whose callbacks repaint. paintEvent draws the track,
 * the fill and the mark from those animated values.
 */
#include "settings_window/contact_meter.h"

#include <algorithm>

#include <QPainter>

#include "ui/theme.h"

namespace padlark::ui {

ContactMeter::ContactMeter(QWidget* parent)
    : QWidget(parent),
      fill_(this, 0, [this] { update(); }),
      mark_(this, markOffset(0), [this] { update(); }) {
    setFixedSize(int(kWidth), 12);
    setAccessibleName(QStringLiteral("Touch size"));
}

// Sizes 0 to 2 map onto 0 to 170: size 1 gives 85, negative sizes clamp to 0 and anything above 2
// gives 170.
double ContactMeter::fillWidth(double size) { return kWidth * std::clamp(size * 0.5, 0.0, 1.0); }

// There is no lower clamp: threshold 1 gives 84, so the 2-wide mark centres on 85, and threshold 0
// gives -1.
double ContactMeter::markOffset(double threshold) { return kWidth * std::min(threshold * 0.5, 1.0) - 1; }

void ContactMeter::setValues(double size, double threshold) {
    size_ = size;
    threshold_ = threshold;
    // A hidden meter jumps to its values, so it does not animate from stale ones when it is next
    // shown.
    if (isVisible()) {
        fill_.animateTo(fillWidth(size), Motion::easeOut(0.1));
        mark_.animateTo(markOffset(threshold), Motion::spring(0.5));
    } else {
        fill_.jumpTo(fillWidth(size));
        mark_.jumpTo(markOffset(threshold));
    }
    update();
}

void ContactMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double top = (height() - kHeight) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(primaryColor(pal, 0.08));
    p.drawRoundedRect(QRectF(0, top, kWidth, kHeight), kHeight / 2, kHeight / 2);
    // Clamped at zero, and at zero width the fill is not drawn at all.
    const double w = std::max(0.0, fill_.value());
    if (w > 0) {
        p.setBrush(counts(size_, threshold_) ? tintColor(Tint::Green) : tintColor(Tint::Orange));
        // The horizontal radius is limited by the width, so a fill narrower than the track's
        // height gets radii no wider than itself.
        p.drawRoundedRect(QRectF(0, top, w, kHeight), std::min(w, kHeight) / 2, kHeight / 2);
    }
    p.setBrush(primaryColor(pal, 0.55));
    p.drawRect(QRectF(mark_.value(), (height() - 12) / 2.0, 2, 12));
}

}  // namespace padlark::ui
