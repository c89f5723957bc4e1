#include "app/snapshots.h"

#include <charconv>
#include <cstring>
#include <deque>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>

#include "app/app_state.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/nav.h"
#include "settings_window/settings_root.h"

namespace padlark::app {

namespace {
constexpr int kDefaultPid = 614;
constexpr int kFirstDelayMs = 500;
constexpr int kSettleMs = 700;

struct SnapshotRun {
    QString directory;
    std::unique_ptr<padlark::ui::SettingsRoot> window;
    std::deque<padlark::ui::Page> queue;
};

void capture(SnapshotRun& run, padlark::ui::Page page) {
    if (!run.window) return;
    const QPixmap picture = run.window->grab(QRect(0, 0, run.window->width(), run.window->height()));
    if (picture.isNull()) return;
    QSaveFile file(run.directory + u'/' + padlark::ui::pageTitle(page) + QStringLiteral(".png"));
    if (!file.open(QIODevice::WriteOnly)) return;
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void nextPage(std::shared_ptr<SnapshotRun> run) {
    if (run->queue.empty()) {
        run->window.reset();
        QCoreApplication::exit(0);
        return;
    }
    const padlark::ui::Page page = run->queue.front();
    run->queue.pop_front();
    padlark::ui::Nav::shared().setPage(page);
    QTimer::singleShot(kSettleMs, qApp, [run, page] {
        capture(*run, page);
        nextPage(run);
    });
}
}  // namespace

int snapshotPid(const char* text) {
    if (!text || !*text) return kDefaultPid;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    const bool negative = *begin == '-';
    const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (digits == end) return kDefaultPid;
    for (const char* c = digits; c != end; ++c)
        if (*c < '0' || *c > '9') return kDefaultPid;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(negative ? begin : digits, end, value);
    if (ec != std::errc() || ptr != end) return kDefaultPid;
    // The pages keep product ids in an int; a larger one names no remote either way.
    if (value < INT32_MIN || value > INT32_MAX) return kDefaultPid;
    return static_cast<int>(value);
}

std::optional<QString> snapshotDirectory(const QStringList& arguments) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--snapshot")) return arguments[i + 1];
    return std::nullopt;
}

void runSnapshots(const QString& directory) {
    auto run = std::make_shared<SnapshotRun>();
    run->directory = directory;

    const int pid = snapshotPid(qgetenv("SNAP_PID").constData());
    auto& store = padlark::settings::SettingsStore::shared();
    store.setSelected(pid);
    AppState::shared().setConnected({pid});
    padlark::settings::TouchMonitor::shared().touch(pid, 1, 0.62, 0.58, 1.2);

    run->window = std::make_unique<padlark::ui::SettingsRoot>();
    run->window->setAttribute(Qt::WA_DontShowOnScreen);
    run->window->move(-3000, -3000);
    run->window->resize(padlark::ui::SettingsRoot::kWidth, padlark::ui::SettingsRoot::kHeight);
    run->window->show();

    for (padlark::ui::Page page : padlark::ui::allPages) run->queue.push_back(page);
    QTimer::singleShot(kFirstDelayMs, qApp, [run] { nextPage(run); });
}

}  // namespace padlark::app
