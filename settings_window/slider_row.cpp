/*
 * Maps a setting's double value onto an integer QSlider and back, and keeps a counting value label
 * in step with it. The slider always runs from 0 to steps, where steps comes from the spec's step
 * or is kContinuousSteps; toPosition and fromPosition convert between that range and the setting's
 * low to high range. sync reads through the binding with the slider's signals blocked, so reading
 * never writes back. A user move, or moveTo, goes through valueChanged, which shows the value and
 * writes it only when it differs from lastRead_.
 */
#include "settings_window/slider_row.h"

#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

// These bounds keep the cast to long long defined: ±9.2233720368547758e18 is 2^63, so values at or
// beyond it, and NaN or infinity, show "– ms" instead of a number.
QString msValueText(double value) {
    if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
        return QStringLiteral("– ms");
    return QString::number(static_cast<long long>(std::trunc(value))) + QStringLiteral(" ms");
}

SliderRow::SliderRow(SliderSpec spec, Binding<double> value, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), value_(std::move(value)), shown_(this, 0, [this] {
          if (valueLabel_ && spec_.unit) valueLabel_->setText(spec_.unit(shown_.value()));
      }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(5);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* title = new QLabel(spec_.title, this);
    first->addWidget(title);
    first->addStretch(1);
    if (spec_.unit) {
        // The desktop fonts' digits are of equal width, so counting does not jiggle.
        valueLabel_ = secondaryLabel({}, font(), this);
        first->addWidget(valueLabel_);
    }
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    if (!spec_.lowLabel.isEmpty()) second->addWidget(secondaryLabel(spec_.lowLabel, captionFont(), this));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(spec_.title);
    // With a step, steps is the span divided by the step, rounded and at least 1: low 100, high
    // 500, step 10 gives 40. Without a step, or with a step of zero or less, the slider has 1000
    // steps.
    const int steps = spec_.step && *spec_.step > 0
                          ? std::max(1, int(std::lround((spec_.high - spec_.low) / *spec_.step)))
                          : kContinuousSteps;
    slider_->setRange(0, steps);
    // An arrow press moves a step the eye can see (a fortieth of the way on a fine slider), Page
    // Up/Down a tenth.
    const int single = steps > kArrowSteps ? (steps + kArrowSteps - 1) / kArrowSteps : 1;
    slider_->setSingleStep(single);
    slider_->setPageStep(std::max(single, steps / 10));
    second->addWidget(slider_, 1);
    if (!spec_.highLabel.isEmpty()) second->addWidget(secondaryLabel(spec_.highLabel, captionFont(), this));
    column->addLayout(second);

    if (!spec_.help.isEmpty()) {
        auto* help = secondaryLabel(spec_.help, calloutFont(), this);
        help->setWordWrap(true);
        column->addWidget(help);
    }

    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const double v = fromPosition(position);
        showValue(v);
        // Comparing with lastRead_ drops a write of the value just read or just written, so a
        // position that maps back to the stored value does not store it again.
        if (value_.set && v != lastRead_) {
            lastRead_ = v;
            value_.set(v);
        }
    });
    sync();
}

int SliderRow::toPosition(double value) const {
    const double span = spec_.high - spec_.low;
    // A zero or inverted span, or a non-finite value, maps to position 0. Otherwise the value is
    // clamped to the low to high range first, so a stored value outside it pins the slider to an
    // end.
    if (!(span > 0) || !std::isfinite(value)) return 0;
    const double t = std::clamp((value - spec_.low) / span, 0.0, 1.0);
    return int(std::lround(t * slider_->maximum()));
}

double SliderRow::fromPosition(int position) const {
    // Stepped sliders count whole steps from low, capped at high in case the span is not a whole
    // number of steps. Continuous ones interpolate: position 500 of 1000 on 0.08 to 0.45 gives
    // 0.265.
    if (spec_.step && *spec_.step > 0) return std::min(spec_.high, spec_.low + position * *spec_.step);
    return spec_.low + (spec_.high - spec_.low) * position / double(slider_->maximum());
}

void SliderRow::showValue(double value) {
    if (!valueLabel_) return;
    // On screen the number counts toward its new value; off screen it just takes it.
    if (isVisible()) shown_.animateTo(value, Motion::easeOut(0.2));
    else shown_.jumpTo(value);
}

void SliderRow::sync() {
    if (!value_.get) return;
    lastRead_ = value_.get();
    {
        // Blocking valueChanged keeps the value just read from echoing back through the binding;
        // the label is updated explicitly just below instead.
        QSignalBlocker block(slider_);
        slider_->setValue(toPosition(lastRead_));
    }
    showValue(lastRead_);
}

// Formats the animation's target, not the number currently counting, so it is the text the label
// ends on.
QString SliderRow::valueText() const { return spec_.unit ? spec_.unit(shown_.target()) : QString(); }

double SliderRow::sliderValue() const { return fromPosition(slider_->value()); }

// Unlike sync there is no blocker here: when the position changes, valueChanged fires and the new
// value is written through the binding.
void SliderRow::moveTo(double value) { slider_->setValue(toPosition(value)); }

}  // namespace padlark::ui
