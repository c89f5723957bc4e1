/*
 * Renders each settings page, and then the voice training dialog, to PNG files for a snapshot run.
 * runSnapshots seeds the shared store, app state and touch monitor with one product id, builds an
 * off-screen SettingsRoot, queues every page and starts nextPage after a delay. nextPage switches
 * the shared Nav to each page, waits for it to settle, writes the picture and calls itself again
 * through single-shot timers. The run's state lives in a SnapshotRun that the timer lambdas share,
 * so it stays alive until the last one has run. The helpers above runSnapshots read the
 * environment and the arguments, with fixed fallbacks.
 */
#include "app/snapshots.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>

#include "app/page_collaborators.h"
#include "app/speaker_trainer.h"
#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/nav.h"
#include "settings_window/settings_root.h"
#include "settings_window/voice_training_dialog.h"

namespace padlark::app {

namespace {
// Used when SNAP_PID is absent, empty, or not a plain number that fits an int.
constexpr int kDefaultPid = 614;
// Delay before the first page is set, counted from when the window is shown.
constexpr int kFirstDelayMs = 500;
// Wait between showing a page or the dialog and taking its picture, so it can lay out and paint.
constexpr int kSettleMs = 700;

// State of one run, held by a shared pointer that every pending timer lambda copies. `failed`
// records whether any picture was not written, `queue` holds the pages still to picture, and
// `trainingDone` makes the dialog come once, after the pages.
struct SnapshotRun {
    QString directory;
    bool failed = false;
    std::unique_ptr<padlark::ui::SettingsRoot> window;
    std::deque<padlark::ui::Page> queue;
    bool trainingDone = false;
};

// Why the picture could not be written, or an empty text when it was.
QString capture(QWidget* window, const QString& path) {
    if (!window) return QStringLiteral("no window to picture");
    const QPixmap picture = window->grab(QRect(0, 0, window->width(), window->height()));
    if (picture.isNull()) return QStringLiteral("the window could not be drawn");
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed encode
    // or write leaves no partial PNG behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("the picture could not be encoded as PNG");
    }
    if (!file.commit()) return file.errorString();
    return {};
}

void write(SnapshotRun& run, QWidget* window, const QString& name) {
    // For example, directory out and name Voice give out/Voice.png. A failure marks the run
    // failed, but the run goes on to the next picture.
    const QString path = run.directory + u'/' + name + QStringLiteral(".png");
    const QString error = capture(window, path);
    if (!error.isEmpty()) {
        run.failed = true;
        std::fprintf(stderr, "padlark: could not write %s: %s\n", qPrintable(path), qPrintable(error));
    }
}

// The voice training dialog at its first step, as "Train…" on the Voice page opens it.
void trainingDialog(std::shared_ptr<SnapshotRun> run, std::function<void()> then) {
    const padlark::ui::VoiceTrainingServices services = sharedVoiceTraining();
    // The timer lambda captures the dialog's shared pointer, so the dialog stays alive until its
    // picture is taken; it is drawn off screen and is not modal, so the event loop keeps turning.
    auto dialog = std::make_shared<padlark::ui::VoiceTrainingDialog>(
        *services.trainer, *services.microphone, services.trainer->modelFor("en-US"), false);
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->setModal(false);
    dialog->show();
    QTimer::singleShot(kSettleMs, qApp, [run, dialog, then] {
        write(*run, dialog.get(), QStringLiteral("Training"));
        dialog->hide();
        then();
    });
}

void nextPage(std::shared_ptr<SnapshotRun> run) {
    // Once the queue is empty, the dialog is pictured a single time; its continuation calls
    // nextPage again, which then reaches the exit branch.
    if (run->queue.empty() && !run->trainingDone) {
        run->trainingDone = true;
        trainingDialog(run, [run] { nextPage(run); });
        return;
    }
    if (run->queue.empty()) {
        // The root is destroyed before exit is requested; the exit status is 1 when any picture
        // failed.
        run->window.reset();
        QCoreApplication::exit(run->failed ? 1 : 0);
        return;
    }
    const padlark::ui::Page page = run->queue.front();
    run->queue.pop_front();
    // Switching the shared Nav changes the page the root shows. The next page starts only after
    // this one's picture, named by its title, is written.
    padlark::ui::Nav::shared().setPage(page);
    QTimer::singleShot(kSettleMs, qApp, [run, page] {
        write(*run, run->window.get(), padlark::ui::pageTitle(page));
        nextPage(run);
    });
}
}  // namespace

int snapshotPid(const char* text) {
    if (!text || !*text) return kDefaultPid;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    // Examples: "-12" gives -12 because the sign is handed to from_chars, and "+7" gives 7 because
    // the plus is skipped (from_chars does not accept one). "-" and "12a" give the default.
    const bool negative = *begin == '-';
    const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (digits == end) return kDefaultPid;
    for (const char* c = digits; c != end; ++c)
        if (*c < '0' || *c > '9') return kDefaultPid;
    long long value = 0;
    // from_chars fails on a value beyond long long, and that failure also falls back to the
    // default.
    auto [ptr, ec] = std::from_chars(negative ? begin : digits, end, value);
    if (ec != std::errc() || ptr != end) return kDefaultPid;
    // The pages keep product ids in an int; a larger one names no remote either way.
    if (value < INT32_MIN || value > INT32_MAX) return kDefaultPid;
    return static_cast<int>(value);
}

std::optional<QPalette> snapshotPalette(const char* theme) {
    // Only the exact text dark selects this palette; any other text, or null, keeps the desktop's.
    if (!theme || std::strcmp(theme, "dark") != 0) return std::nullopt;
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2e), text(0xee, 0xee, 0xee), dim(0x80, 0x80, 0x84);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x35));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, dim);
    dark.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    dark.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    dark.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    dark.setColor(QPalette::Shadow, Qt::black);
    // The disabled text roles are dimmed so that greyed-out controls look different from active
    // ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, dim);
    return dark;
}

bool snapshotNeedsOffscreen(const char* qpaPlatform, const char* display, const char* waylandDisplay) {
    // A value counts as set only when it is non-null and non-empty; any one set means the
    // environment already names a platform or a display.
    auto set = [](const char* value) { return value && *value; };
    return !set(qpaPlatform) && !set(display) && !set(waylandDisplay);
}

std::optional<QString> snapshotDirectory(const QStringList& arguments) {
    // The bound i + 1 < size makes sure an argument follows, so a trailing --snapshot is ignored;
    // for example {padlark, --snapshot, out} gives out.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--snapshot")) return arguments[i + 1];
    return std::nullopt;
}

void runSnapshots(const QString& directory) {
    auto run = std::make_shared<SnapshotRun>();
    run->directory = directory;
    if (std::optional<QPalette> palette = snapshotPalette(qgetenv("SNAP_THEME").constData()))
        QApplication::setPalette(*palette);

    // The same product id is selected in the store, reported as the only connected remote and
    // given one touch, so the pages draw as if that remote were in use.
    const int pid = snapshotPid(qgetenv("SNAP_PID").constData());
    auto& store = padlark::settings::SettingsStore::shared();
    store.setSelected(pid);
    AppState::shared().setConnected({pid});
    padlark::settings::TouchMonitor::shared().touch(pid, 1, 0.62, 0.58, 1.2);

    run->window = std::make_unique<padlark::ui::SettingsRoot>(store, padlark::settings::TouchMonitor::shared(),
                                                              AppState::shared(), sharedVoicePage());
    // The window is not shown on screen and is moved far off, yet show() is still called so it
    // lays out and can be grabbed; its size comes from SettingsRoot's constants.
    run->window->setAttribute(Qt::WA_DontShowOnScreen);
    run->window->move(-3000, -3000);
    run->window->resize(padlark::ui::SettingsRoot::kWidth, padlark::ui::SettingsRoot::kHeight);
    run->window->show();

    for (padlark::ui::Page page : padlark::ui::allPages) run->queue.push_back(page);
    QTimer::singleShot(kFirstDelayMs, qApp, [run] { nextPage(run); });
}

}  // namespace padlark::app
