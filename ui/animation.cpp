/*
 * Provides a damped-spring easing curve and AnimatedValue, a double that moves toward a target
 * through a QVariantAnimation and calls a change callback on every step. springCurve and
 * springDurationMs share kPeriods, so a duration of response_s × 1.5 seconds spans the curve from
 * 0 to 1. animateTo restarts from the current value when the target changes, and jumpTo sets the
 * value at once.
 */
#include "ui/animation.h"

#include <cmath>
#include <numbers>

namespace padlark::ui {

namespace {
// Below 1, so the spring is underdamped and passes 1 slightly before settling.
constexpr double kDamping = 0.85;
// The animation runs for this many undamped periods; the spring is then within 0.05% of rest.
constexpr double kPeriods = 1.5;

// Step response of a damped oscillator over u in [0,1]: w = 3π ≈ 9.42, a ≈ 8.01, b ≈ 4.96. The
// ends are clamped to exactly 0 and 1.
qreal spring(qreal u) {
    if (u >= 1) return 1;
    if (u <= 0) return 0;
    const double w = 2 * std::numbers::pi * kPeriods;
    const double a = kDamping * w;
    const double b = std::sqrt(1 - kDamping * kDamping) * w;
    return 1 - std::exp(-a * u) * (std::cos(b * u) + (a / b) * std::sin(b * u));
}
}  // namespace

QEasingCurve springCurve() {
    QEasingCurve curve;
    curve.setCustomType(spring);
    return curve;
}

// A 0.4 s response gives lround(0.4 × 1.5 × 1000) = 600 ms.
int springDurationMs(double response_s) { return int(std::lround(response_s * kPeriods * 1000)); }

AnimatedValue::AnimatedValue(QObject* owner, double initial, std::function<void()> changed)
    : anim_(new QVariantAnimation(owner)), value_(initial), target_(initial), changed_(std::move(changed)) {
    // Each animation step stores the value and notifies; with owner as context, the connection
    // ends with the owner.
    QObject::connect(anim_, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        value_ = v.toDouble();
        if (changed_) changed_();
    });
}

void AnimatedValue::animateTo(double target, const Motion& motion) {
    // Same target while idle: the value snaps only if it differs, with no animation.
    if (target == target_ && anim_->state() != QAbstractAnimation::Running) {
        if (value_ != target) jumpTo(target);
        return;
    }
    // Same target mid-flight: the running animation is left alone rather than restarted.
    if (target == target_) return;
    target_ = target;
    anim_->stop();
    if (motion.duration_ms <= 0) {
        jumpTo(target);
        return;
    }
    anim_->setEasingCurve(motion.curve);
    anim_->setDuration(motion.duration_ms);
    // Starts from the current value, which after an interruption is wherever the stopped animation
    // left it.
    anim_->setStartValue(value_);
    anim_->setEndValue(target);
    anim_->start();
}

void AnimatedValue::jumpTo(double target) {
    anim_->stop();
    target_ = target;
    value_ = target;
    if (changed_) changed_();
}

}  // namespace padlark::ui
