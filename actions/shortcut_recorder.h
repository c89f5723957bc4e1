// The focusable key view behind the shortcut sheet's capture field. Once it is in a shown window
// it takes the keyboard focus, and every key press it receives (Tab, Escape and combinations
// that would otherwise fire a shortcut included) is turned into a "key:" action string and
// reported through onKey. Presses of a modifier alone report nothing.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

namespace padlark::actions {

class ShortcutRecorder final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    // Called with each recorded combination, e.g. "key:shift+cmd+21".
    std::function<void(const std::string&)> onKey;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace padlark::actions
