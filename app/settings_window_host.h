// The settings window: the settings root in a window titled "Padlark", 760 × 600 when the
// screen has room, resizable down to a minimum (the pages scroll), kept after closing so its
// pages come back as they were. Escape (when no pop-up is open) and Ctrl+W close it, Ctrl+Q
// quits.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;

namespace padlark::ui {
class SettingsRoot;
}
namespace padlark::settings {
class SettingsStore;
class TouchMonitor;
}  // namespace padlark::settings

namespace padlark::app {

class AppState;

// Where a window of the preferred size goes on a screen whose usable area is `available` (in
// logical pixels, which is what a scaled screen reports): centred, shrunk to fit when the area
// is smaller, and never starting above or left of the area. `frame` is what the window manager
// adds around the content on each side (title bar on top).
struct WindowPlacement {
    QRect content;   // the content rectangle, in screen coordinates
    QSize minimum;   // the smallest content size to allow: the window's own, or less if the area is smaller
};
WindowPlacement placeWindow(QSize preferred, QSize minimum, QRect available, QMargins frame);

class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{600, 420};

    SettingsWindow(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                   AppState& state, QWidget* parent = nullptr);
    padlark::ui::SettingsRoot* root() const { return root_; }

    // Where the desktop shows no tray icon, closing the window leaves nothing on screen: the
    // window says above its pages that Padlark keeps running and how to come back.
    void setNoTrayNotice(bool shown);
    QLabel* noTrayNotice() const { return noTray_; }
    static QString noTrayText();

    // Sizes and places the window inside `available` (see placeWindow).
    void placeInside(QRect available);

signals:
    void closing();
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What Escape and Ctrl+W do: close the open pop-up if there is one, else the window.
    void closeOrDismiss();

    padlark::ui::SettingsRoot* root_ = nullptr;
    QLabel* noTray_ = nullptr;
};

}  // namespace padlark::app
