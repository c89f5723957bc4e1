/*
 * Redirects wheel turns away from an unfocused slider, drop-down or spin box inside the root. It
 * sends each turn to the nearest enclosing scroll area's viewport, or drops it when there is none.
 * One application-wide event filter per instance covers widgets added later.
 */
#include "settings_window/wheel_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace padlark::ui {

namespace {
bool takesTheWheel(const QWidget* widget) {
    // A QScrollBar derives from QAbstractSlider, so it must be excluded before that check.
    if (qobject_cast<const QScrollBar*>(widget)) return false;  // scrolling is its job
    return qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}
}  // namespace

// Parenting to root ties the filter's lifetime to it; QPointer root_ turns a destroyed root into a
// no-op.
WheelNeedsFocus::WheelNeedsFocus(QWidget* root) : QObject(root), root_(root) { qApp->installEventFilter(this); }

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType() || !root_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!takesTheWheel(widget) || widget->hasFocus() || !root_->isAncestorOf(widget)) return false;
    // The page's scroll area takes the turn instead.
    for (QWidget* up = widget->parentWidget(); up && up != root_->parentWidget(); up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            // The turn goes to the viewport, and true keeps it from the control itself.
            QCoreApplication::sendEvent(area->viewport(), event);
            return true;
        }
    // With no scroll area in reach, the turn is swallowed rather than changing the setting.
    event->ignore();
    return true;
}

}  // namespace padlark::ui
