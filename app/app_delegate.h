// The application shell: start-up in its order, the tray icon and its menu, the state refresh
// (on events, with a slow safety-net poll), the settings window, and switching the engine off at
// exit.
#pragma once

#include <functional>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace padlark::settings {
class SettingsStore;
class TouchMonitor;
}  // namespace padlark::settings

namespace padlark::app {

class AppState;
class MenuService;
class SettingsWindow;
class SingleInstance;
enum class MenuCommand;

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    AppDelegate(AppState& state, padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    // Asked once at start-up: is there a tray to show the icon in? (The session's by default.)
    void setTrayHostProbe(std::function<bool()> probe) { trayHostProbe_ = std::move(probe); }
    bool trayHostAbsent() const { return trayHostAbsent_; }

    // The start-up sequence. False when another instance took over (this one should exit).
    bool applicationDidFinishLaunching();

    // Rebuilds the tray menu from the current state (each time it is about to open).
    void menuNeedsUpdate();
    void showSettings();
    void toggleEnabled();
    void grant();
    void quit();
    void windowWillClose();
    void applicationWillTerminate();
    void updateIcon();
    // AppState.refresh, updateIcon and remotesChanged: what the poll and status reports run.
    void refreshAll();

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    MenuService* menuService() const { return menuService_; }
    SettingsWindow* window() const { return window_; }
    QTimer* pollTimer() const { return timer_; }
    // The symbol the tray shows now, and whether it is drawn disabled.
    std::string_view iconSymbol() const;
    bool iconDisabled() const;

signals:
    // The attached remotes after every refresh, for the voice controller.
    void remotesChanged(const QList<int>& connected);
    // The button bound to voice dictation went down or up.
    void voiceButton(int pid, bool down);

private:
    void installDefaultConfigIfNeeded();
    void run(MenuCommand command);

    AppState& state_;
    padlark::settings::SettingsStore& store_;
    padlark::settings::TouchMonitor& touch_;
    SingleInstance* instance_ = nullptr;
    MenuService* menuService_ = nullptr;  // the menu for a desktop without a tray
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    SettingsWindow* window_ = nullptr;
    QTimer* timer_ = nullptr;
    bool iconDisabled_ = false;
    std::function<bool()> trayHostProbe_;
    bool trayHostAbsent_ = false;
    std::string shownSymbol_;  // what the tray icon shows now
    bool shownDisabled_ = false;
};

}  // namespace padlark::app
