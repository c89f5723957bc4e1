// The mouse wheel over a page scrolls the page: a slider, drop-down or spin box under the
// pointer takes the wheel only once it has the keyboard focus (a click or Tab gives it), so
// scrolling past a slider never changes a setting.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace padlark::ui {

class WheelNeedsFocus final : public QObject {
    Q_OBJECT
public:
    // Guards every control inside `root`, now and added later; lives as long as `root`.
    explicit WheelNeedsFocus(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> root_;
};

}  // namespace padlark::ui
