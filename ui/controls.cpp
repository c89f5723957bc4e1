/*
 * Two hand-painted controls. ToggleSwitch keeps its knob position as an animated value from 0
 * (off) to 1 (on). Every animation step repaints the switch, and each paint mixes the track colour
 * and places the knob from that value. SegmentedControl splits its width into equal segments and
 * tracks one selected index. Clicks and arrow keys change that index and emit `activated`, while
 * `setCurrent` changes it silently. Both controls read their colours from the widget palette at
 * paint time.
 */
#include "ui/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme.h"

namespace padlark::ui {

// The knob starts at 0 (off), and each animation step calls update(), so the switch repaints while
// the knob moves.
ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), knob_(this, 0.0, [this] { update(); }) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Runs when the checked state is set from code. Off screen the knob jumps, so a page that is shown
// later never plays a slide that no one saw.
void ToggleSwitch::checkStateSet() {
    // Off screen (building a page, rendering a snapshot) the knob is simply where it belongs.
    if (isVisible()) knob_.animateTo(isChecked() ? 1.0 : 0.0, Motion::spring(0.25));
    else knob_.jumpTo(isChecked() ? 1.0 : 0.0);
}

void ToggleSwitch::nextCheckState() {
    // The base class flips the state. Qt does not call checkStateSet for a flip made inside
    // nextCheckState, so it is called here to move the knob after a click.
    QAbstractButton::nextCheckState();
    checkStateSet();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // The spring can overshoot a little past 0 or 1. Clamping keeps the colour channels in range
    // and the knob inside the track.
    const double t = std::clamp(knob_.value(), 0.0, 1.0);
    // Room around the track for the focus ring.
    QRectF track(4, 4, 32, 18);
    // The off track is a faint primary colour, a bit stronger on dark palettes (0.22 against
    // 0.16).
    QColor off = primaryColor(pal, isDark(pal) ? 0.22 : 0.16);
    QColor on = accentColor(pal);
    // Channel-by-channel linear blend: at t = 0.5 each channel sits halfway between the off and on
    // colours.
    QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                   off.greenF() + (on.greenF() - off.greenF()) * t,
                                   off.blueF() + (on.blueF() - off.blueF()) * t,
                                   off.alphaF() + (on.alphaF() - off.alphaF()) * t);
    // Dims both track and knob when disabled. The focus ring below resets the opacity to 1.
    if (!isEnabled()) p.setOpacity(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, 9, 9);
    const double d = 14;
    // The knob's x runs from track.left()+2 at t=0 to track.left()+2+(32-14-4) at t=1, that is 6
    // to 20. Either way a 2-pixel margin is left inside the 32-wide track.
    QRectF knob(track.left() + 2 + t * (track.width() - d - 4), track.top() + 2, d, d);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 0.7));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    if (hasFocus()) {
        // Apart from the track, so it shows on a switch that is on (an accent track) as well.
        p.setOpacity(1.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor(pal), 2));
        // The ring lies 3 pixels outside the track, and its radius of 12 is the track's 9 plus
        // those 3.
        p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), 12, 12);
    }
}

SegmentedControl::SegmentedControl(const QStringList& segments, QWidget* parent)
    : QWidget(parent), segments_(segments) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::setCurrent(int index) {
    // Out-of-range and unchanged indices are ignored. No signal is sent in any case.
    if (index < 0 || index >= segments_.size() || index == current_) return;
    current_ = index;
    update();
}

QSize SegmentedControl::sizeHint() const {
    QFontMetrics fm(font());
    int widest = 0;
    for (const QString& s : segments_) widest = std::max(widest, fm.horizontalAdvance(s));
    // Every segment gets the widest label plus 24, and 4 is added for the 2-pixel border on each
    // side. For example, two segments with a widest label of 40 give 2×64+4 = 132.
    return {int(segments_.size()) * (widest + 24) + 4, fm.height() + 10};
}

QRectF SegmentedControl::segmentRect(int index) const {
    // Equal widths within the 2-pixel border. max(1, …) keeps an empty list from dividing by zero.
    const double w = (width() - 4.0) / std::max<qsizetype>(1, segments_.size());
    return QRectF(2 + index * w, 2, w, height() - 4.0);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (!isEnabled()) p.setOpacity(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(primaryColor(pal, isDark(pal) ? 0.12 : 0.07));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    for (int i = 0; i < segments_.size(); ++i) {
        QRectF r = segmentRect(i);
        if (i == current_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 30));
            p.drawRoundedRect(r.translated(0, 0.5), 5, 5);
            p.setBrush(isDark(pal) ? pal.color(QPalette::Button).lighter(150) : QColor(Qt::white));
            p.drawRoundedRect(r, 5, 5);
        } else if (i > 0 && i - 1 != current_) {
            p.setPen(QPen(primaryColor(pal, 0.15), 1));
            p.drawLine(QPointF(r.left(), r.top() + 4), QPointF(r.left(), r.bottom() - 4));
        }
        p.setPen(pal.color(QPalette::WindowText));
        QFont f = font();
        if (i == current_) f.setWeight(QFont::Medium);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, segments_[i]);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(accentColor(pal), 0.5), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < segments_.size(); ++i) {
        // Only the 2-pixel outer border lies outside every segment, so a click there selects
        // nothing. Clicking the current segment emits nothing.
        if (segmentRect(i).contains(event->position())) {
            if (i != current_) {
                current_ = i;
                update();
                emit activated(i);
            }
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    int next = current_;
    // Arrows stop at the ends instead of wrapping. Any other key goes to QWidget.
    if (event->key() == Qt::Key_Left) next = std::max(0, current_ - 1);
    else if (event->key() == Qt::Key_Right) next = std::min(int(segments_.size()) - 1, current_ + 1);
    else return QWidget::keyPressEvent(event);
    if (next != current_) {
        current_ = next;
        update();
        emit activated(next);
    }
}

}  // namespace padlark::ui
