// Padlark: a Siri Remote as a pointer, keyboard and media controller, from the tray.
//
//   padlark                    runs in the tray (one instance per session)
//   padlark --snapshot DIR     renders every settings page into DIR as PNG files and exits
#include <cstdlib>

#include <QApplication>
#include <QWidget>

#include "app/app_delegate.h"
#include "app/quit_signals.h"
#include "app/snapshots.h"
#include "app_core/app_state.h"
#include "platform/qt/qt_platform.h"
#include "platform/sim/sim_platform.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "ui/symbols.h"
#include "voice/pocketsphinx/speech_model_lifetime.h"
#include "voice/controller/voice_controller.h"
#include "voice/hud/voice_hud.h"

int main(int argc, char** argv) {
    // Pictures need no display: without one, draw off screen rather than fail to connect.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (padlark::app::snapshotDirectory(arguments) &&
        padlark::app::snapshotNeedsOffscreen(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                             std::getenv("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padlark"));
    QApplication::setOrganizationName(QStringLiteral("quillmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Padlark"));
    // Lets the desktop match the windows to the installed desktop entry (its icon, its name).
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere.padlark"));
    QApplication::setQuitOnLastWindowClosed(false);
    padlark::ui::ensureIconTheme();
    padlark::app::quitOnTerminationSignals();

    if (auto directory = padlark::app::snapshotDirectory(QApplication::arguments())) {
        // Pictures only: a simulated platform, so nothing here can reach a real remote or desktop.
        padlark::platform::sim::SimPlatform simulated;
        simulated.install();
        padlark::app::runSnapshots(*directory);
        return QApplication::exec();
    }

    padlark::platform::qt::QtPlatform platform;
    platform.install();
    padlark::app::AppDelegate delegate(padlark::app::AppState::shared(), padlark::settings::SettingsStore::shared(),
                                       padlark::settings::TouchMonitor::shared());

    // Voice typing follows the voice button and the connected remotes, and shows itself in the
    // floating indicator.
    auto& voice = padlark::voice::VoiceController::shared();
    padlark::voice::VoiceHUD::shared().attach(voice);
    QObject::connect(&delegate, &padlark::app::AppDelegate::voiceButton, &voice,
                     [&voice](int pid, bool down) { voice.button(pid, down); });
    QObject::connect(&delegate, &padlark::app::AppDelegate::remotesChanged, &voice,
                     [&voice](const QList<int>& connected) {
                         const std::vector<int> ids(connected.begin(), connected.end());
                         voice.remotesChanged(ids);
                         padlark::voice::prepareSpeechFor(ids);
                     });

    if (!delegate.applicationDidFinishLaunching()) return 0;
    return QApplication::exec();
}
