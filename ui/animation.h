// Small animation helpers for hand-drawn views: a value that eases toward its target, with the
// spring and ease-out curves the window uses throughout.
#pragma once

#include <functional>

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace padlark::ui {

// A spring with damping fraction 0.85 that settles within the returned duration for a given
// response (the undamped period). Overshoot is under one percent: calm, not bouncy.
QEasingCurve springCurve();
int springDurationMs(double response_s);

struct Motion {
    QEasingCurve curve;
    int duration_ms = 0;
    static Motion spring(double response_s) { return {springCurve(), springDurationMs(response_s)}; }
    static Motion easeOut(double seconds) { return {QEasingCurve::OutCubic, int(seconds * 1000)}; }
    static Motion easeInOut(double seconds) { return {QEasingCurve::InOutCubic, int(seconds * 1000)}; }
};

// A number that animates from its current value to a new target; `changed` runs on every step.
class AnimatedValue {
public:
    AnimatedValue(QObject* owner, double initial, std::function<void()> changed);

    double value() const { return value_; }
    double target() const { return target_; }
    // Moves to `target` with the motion; a zero duration (or no change) jumps at once.
    void animateTo(double target, const Motion& motion);
    void jumpTo(double target);

private:
    QVariantAnimation* anim_;
    double value_;
    double target_;
    std::function<void()> changed_;
};

}  // namespace padlark::ui
