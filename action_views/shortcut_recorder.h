// The focusable key view behind the shortcut sheet's capture field. While it listens and is in a
// shown window it takes the keyboard focus, and every key press it receives (Tab, Return and
// combinations that would otherwise fire a shortcut included) is turned into a "key:" action
// string and reported through onKey. Presses of a modifier alone report nothing. A bare Escape
// is never recorded: it goes on to the window, so the sheet can always be left from the
// keyboard. When it stops listening it gives up the focus and lets every key through.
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

    bool listening() const { return listening_; }
    void setListening(bool listening);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool listening_ = true;
};

}  // namespace padlark::actions
