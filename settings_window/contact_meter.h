// How large the current touch is against the lightest touch that counts: a 170 × 6 track with a
// fill (green when the touch counts, orange when it is too light) and a mark at the threshold.
#pragma once

#include <QWidget>

#include "ui/animation.h"

namespace padlark::ui {

class ContactMeter final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 170;
    static constexpr double kHeight = 6;

    explicit ContactMeter(QWidget* parent = nullptr);

    void setValues(double size, double threshold);
    double size() const { return size_; }
    double threshold() const { return threshold_; }

    // Width of the fill for a touch size: the meter spans sizes 0 to 2.
    static double fillWidth(double size);
    // Left edge of the 2-point threshold mark.
    static double markOffset(double threshold);
    static bool counts(double size, double threshold) { return threshold <= size; }

    QSize sizeHint() const override { return {int(kWidth), 12}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_ = 0;
    double threshold_ = 0;
    AnimatedValue fill_;
    AnimatedValue mark_;
};

}  // namespace padlark::ui
