// One numeric setting: its title and (optionally) its value text on the first line, the slider
// between its end labels on the second, and an optional help text under it.
#pragma once

#include <functional>
#include <optional>

#include <QLabel>
#include <QSlider>
#include <QWidget>

#include "ui/animation.h"
#include "ui/binding.h"

namespace padlark::ui {

// Filled by name ({.title = ..., .low = ...}); what is left out keeps its default.
struct SliderSpec {
    QString title{};
    QString help{};  // empty: none
    double low = 0;
    double high = 1;
    std::optional<double> step{};  // none: continuous
    QString lowLabel{};            // empty: none
    QString highLabel{};           // empty: none
    std::function<QString(double)> unit{};  // formats the value text; none: no value text
};

// " ms" after the value truncated toward zero ("250 ms" for 250.7); a value that is not finite
// or does not fit a 64-bit integer shows as "– ms".
QString msValueText(double value);

class SliderRow final : public QWidget {
    Q_OBJECT
public:
    SliderRow(SliderSpec spec, Binding<double> value, QWidget* parent = nullptr);

    // Re-reads the bound value.
    void sync();

    const SliderSpec& spec() const { return spec_; }
    QSlider* slider() const { return slider_; }
    // The value text as shown once any counting animation has finished; empty without a unit.
    QString valueText() const;
    QLabel* valueLabel() const { return valueLabel_; }
    // The slider's value in the setting's units.
    double sliderValue() const;
    // Moves the slider as the user would (writes through the binding).
    void moveTo(double value);

    static constexpr int kContinuousSteps = 1000;
    // How many arrow presses cross a slider at most.
    static constexpr int kArrowSteps = 40;

private:
    int toPosition(double value) const;
    double fromPosition(int position) const;
    void showValue(double value);

    SliderSpec spec_;
    Binding<double> value_;
    QSlider* slider_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    AnimatedValue shown_;
    double lastRead_ = 0;
};

}  // namespace padlark::ui
