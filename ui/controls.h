// Two small controls the toolkit lacks in the desktop's modern look: an on/off switch and a
// segmented picker. Both are drawn from the palette, so they follow light and dark desktops.
#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include "ui/animation.h"

namespace padlark::ui {

class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    AnimatedValue knob_;
};

class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(const QStringList& segments, QWidget* parent = nullptr);

    int current() const { return current_; }
    // Changes the selection without emitting `activated`.
    void setCurrent(int index);
    const QStringList& segments() const { return segments_; }
    QSize sizeHint() const override;

signals:
    // The user picked a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF segmentRect(int index) const;
    QStringList segments_;
    int current_ = 0;
};

}  // namespace padlark::ui
