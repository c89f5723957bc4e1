#include "app/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/menu_service.h"
#include "app/settings_window_host.h"
#include "app/single_instance.h"
#include "app/state_events.h"
#include "app/status_menu.h"
#include "app/tray_icon.h"
#include "app_core/app_state.h"
#include "engine/padlark_engine.h"
#include "platform/qt/tray_host.h"
#include "settings/config_file.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/nav.h"
#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::app {

namespace {

// The delegate the engine's callbacks reach. They may fire inside engine code, so they only
// queue their work on the main thread.
QPointer<AppDelegate> g_delegate;

void onStatus(int, int) {
    QMetaObject::invokeMethod(
        qApp, [] {
            if (g_delegate) g_delegate->refreshAll();
        },
        Qt::QueuedConnection);
}

void onVoice(int pid, int down) {
    QMetaObject::invokeMethod(
        qApp, [pid, down] {
            if (g_delegate) emit g_delegate->voiceButton(pid, down != 0);
        },
        Qt::QueuedConnection);
}

}  // namespace

AppDelegate::AppDelegate(AppState& state, padlark::settings::SettingsStore& store,
                         padlark::settings::TouchMonitor& touch, QObject* parent)
    : QObject(parent),
      state_(state),
      store_(store),
      touch_(touch),
      trayHostProbe_([] { return padlark::platform::qt::trayHostPresent(); }) {}

AppDelegate::~AppDelegate() {
    if (padlark_on_status == onStatus) padlark_on_status = nullptr;
    if (padlark_on_voice == onVoice) padlark_on_voice = nullptr;
    delete menu_;
    delete window_;
}

bool AppDelegate::applicationDidFinishLaunching() {
    // 1, 2: one instance per session; a later launch shows this one's settings.
    instance_ = new SingleInstance(this);
    const SingleInstance::Role role = instance_->claim();
    if (role == SingleInstance::Role::HandedOver) return false;
    connect(instance_, &SingleInstance::showSettingsRequested, this, &AppDelegate::showSettings);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);

    // 3: the tray icon and its menu, rebuilt each time it opens.
    menu_ = new QMenu;
    connect(menu_, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
    tray_ = new QSystemTrayIcon(this);
    tray_->setToolTip(QStringLiteral("Padlark"));
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        menu_->popup(QCursor::pos());
        // Opened from the keyboard as well as the mouse: the arrows and Return start on the
        // first item that does something.
        for (QAction* action : menu_->actions())
            if (action->isEnabled() && !action->isSeparator()) {
                menu_->setActiveAction(action);
                break;
            }
    });

    // The same menu on the bus, under the instance's name, for a top-bar indicator where the
    // desktop has no tray.
    menuService_ = new MenuService([this] { return statusMenuItems(state_); }, [this](MenuCommand c) { run(c); }, this);
    if (role == SingleInstance::Role::Primary) menuService_->publish(QDBusConnection::sessionBus());

    // 4, 5: the file holds exactly what the store writes before the engine reads it.
    installDefaultConfigIfNeeded();
    if (padlark::settings::readConfigFile(store_.configPath()) != store_.configText()) store_.save();

    // 6, 7, 8: the engine.
    g_delegate = this;
    padlark_on_status = onStatus;
    padlark_on_voice = onVoice;
    if (qEnvironmentVariableIsSet("PADLARK_DEBUG")) padlark_engine_set_debug(1);
    const QByteArray path = QFile::encodeName(store_.configPath());
    state_.setEngineFailed(padlark_engine_start(path.constData()) != 0);

    // 9, 10: state now, again whenever something says it may have changed, and on a slow
    // safety-net poll (an idle tray application should let the machine sleep).
    refreshAll();
    tray_->show();
    auto* events = new StateEvents(QLatin1String(AppState::kConflictingApp), this);
    connect(events, &StateEvents::mayHaveChanged, this, &AppDelegate::refreshAll);
    timer_ = new QTimer(this);
    timer_->setInterval(StateEvents::kSafetyPollMs);
    connect(timer_, &QTimer::timeout, this, &AppDelegate::refreshAll);
    timer_->start();

    // 11: without permission to post input, say so at once. Without a tray the icon is nowhere
    // to be seen, so the window is the only sign that Padlark runs.
    trayHostAbsent_ = trayHostProbe_ && !trayHostProbe_();
    if (!state_.trusted() || trayHostAbsent_) showSettings();
    return true;
}

void AppDelegate::installDefaultConfigIfNeeded() {
    if (!QFile::exists(store_.configPath())) store_.save();
}

void AppDelegate::refreshAll() {
    state_.refresh();
    updateIcon();
    if (menuService_) menuService_->refresh();
    emit remotesChanged(state_.connected());
}

std::string_view AppDelegate::iconSymbol() const {
    return !state_.connected().isEmpty() && state_.enabled() ? "appletvremote.gen1.fill" : "appletvremote.gen1";
}

bool AppDelegate::iconDisabled() const { return !(state_.enabled() && state_.trusted()); }

void AppDelegate::updateIcon() {
    if (!tray_) return;
    // Drawing the icon and handing it to the tray host is the costly part of a refresh.
    const std::string symbol(iconSymbol());
    const bool disabled = iconDisabled();
    if (!tray_->icon().isNull() && symbol == shownSymbol_ && disabled == shownDisabled_) return;
    shownSymbol_ = symbol;
    shownDisabled_ = disabled;
    tray_->setIcon(padlark::app::trayIcon(symbol, disabled));
}

void AppDelegate::menuNeedsUpdate() {
    state_.refresh();
    menu_->clear();
    for (const StatusMenuItem& item : statusMenuItems(state_)) {
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(item.title);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        if (!item.shortcut.isEmpty()) action->setShortcut(QKeySequence(item.shortcut));
        if (!item.symbol.empty())
            action->setIcon(QIcon(padlark::ui::symbolPixmap(item.symbol, {16, 16},
                                                            padlark::ui::tintColor(padlark::ui::Tint::Yellow))));
        const MenuCommand command = item.command;
        if (command != MenuCommand::None)
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
    }
}

void AppDelegate::run(MenuCommand command) {
    switch (command) {
        case MenuCommand::Grant: grant(); break;
        case MenuCommand::ToggleEnabled: toggleEnabled(); break;
        case MenuCommand::ShowSettings: showSettings(); break;
        case MenuCommand::Quit: quit(); break;
        case MenuCommand::None: break;
    }
}

void AppDelegate::showSettings() {
    if (!window_) {
        window_ = new SettingsWindow(store_, touch_, state_);
        connect(window_, &SettingsWindow::closing, this, &AppDelegate::windowWillClose);
        connect(window_, &SettingsWindow::quitRequested, this, &AppDelegate::quit);
        window_->setNoTrayNotice(trayHostAbsent_);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) window_->placeInside(screen->availableGeometry());
    }
    const QList<int>& connected = state_.connected();
    if (!connected.isEmpty() && !connected.contains(store_.selected())) store_.setSelected(connected.first());
    touch_.start();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::windowWillClose() { touch_.stop(); }

void AppDelegate::toggleEnabled() {
    state_.setEnabled(!state_.enabled());
    updateIcon();
    if (menuService_) menuService_->refresh();
}

// Nothing outside can grant what is missing here; the General page says what it is and offers
// what can fix it.
void AppDelegate::grant() {
    padlark::ui::Nav::shared().setPage(padlark::ui::Page::General);
    showSettings();
}

void AppDelegate::quit() { QCoreApplication::quit(); }

void AppDelegate::applicationWillTerminate() { padlark_engine_set_enabled(0); }

}  // namespace padlark::app
