#include "action_views/shortcut_recorder.h"

#include <QKeyEvent>
#include <QTimer>

#include "action_views/key_mapping.h"

namespace padlark::actions {

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

namespace {
bool isBareEscape(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
}  // namespace

void ShortcutRecorder::setListening(bool listening) {
    listening_ = listening;
    setFocusPolicy(listening ? Qt::StrongFocus : Qt::NoFocus);
    if (listening && isVisible()) setFocus(Qt::OtherFocusReason);
    if (!listening && hasFocus()) clearFocus();
}

bool ShortcutRecorder::event(QEvent* event) {
    const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (keyEvent && (!listening_ || isBareEscape(event))) return QWidget::event(event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claim every combination, so window shortcuts and default buttons never see it
            // and it arrives here as an ordinary key press.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            // Tab and Backtab would move the focus before keyPressEvent; record them instead.
            auto* key = static_cast<QKeyEvent*>(event);
            keyPressEvent(key);
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!listening_ || isBareEscape(event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (!isVisible() || !hasFocus()) return;
    const std::optional<std::string> shortcut = shortcutFor(keyPressFrom(*event));
    if (shortcut && onKey) onKey(*shortcut);
}

void ShortcutRecorder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listening_) return;
    setFocus(Qt::OtherFocusReason);
    // A sheet that is still being mapped may not accept the focus yet; ask again once it is.
    QTimer::singleShot(0, this, [this] {
        if (listening_ && isVisible() && !hasFocus()) setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace padlark::actions
