/*
 * Builds the General page inside a scroll area: the status block, a setup section of four reusable
 * check rows, the conflict and engine notices, the two switches, and one row per known remote
 * whose ConnectionLabel is kept by pid. sync reads AppState into every part and runs on six
 * AppState signals. refreshSetup recomputes the setup lines from facts_ and showSetup fills the
 * rows; it runs on connection and trust changes, on show, and every three seconds while the page
 * is shown. runFix asks fixer_ to act and remembers the outcome by line title so the row's detail
 * can report it.
 */
#include "settings_window/general_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/app_state.h"
#include "platform/linux/session_choice.h"
#include "platform/platform.h"
#include "settings/remote_models.h"
#include "settings_window/notice_row.h"
#include "settings_window/setup_facts.h"
#include "settings_window/voice_setup_checks.h"
#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

// When disabled the text is always "Turned off". When enabled, no remotes gives the wake hint, one
// remote gives its name followed by " connected", and two remotes give "2 remotes connected".
QString statusLine(bool enabled, const QList<int>& connected) {
    if (!enabled) return QStringLiteral("Turned off");
    if (connected.isEmpty()) return QStringLiteral("No remote connected. Press a button on it to wake it.");
    if (connected.size() == 1)
        return QString::fromStdString(padlark::settings::remoteName(connected.front())) + QStringLiteral(" connected");
    return QString::number(connected.size()) + QStringLiteral(" remotes connected");
}

namespace {
// Only this many setup rows are built, so any setup line past the fourth is not shown.
constexpr int kMaxSetupLines = 4;
constexpr int kSetupRefreshMs = 3000;

// A symbol and a text on one line, as the warnings are drawn.
QWidget* symbolLine(std::string_view symbol, QColor color, const QString& text) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolLabel(symbol, 16, color, line), 0, Qt::AlignTop);
    auto* label = new QLabel(text, line);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}
}  // namespace

GeneralPage::GeneralPage(padlark::app::AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* block = new QWidget(content);
    auto* b = new QVBoxLayout(block);
    b->setContentsMargins(30, 26, 30, 0);
    b->setSpacing(8);
    symbol_ = new SymbolLabel("appletvremote.gen1", 54, {}, block);
    b->addWidget(symbol_, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Padlark"), block);
    name->setFont(titleFont());
    name->setAlignment(Qt::AlignHCenter);
    b->addWidget(name);
    status_ = secondaryLabel({}, false, block);
    status_->setAlignment(Qt::AlignHCenter);
    status_->setWordWrap(true);
    b->addWidget(status_);
    // The backend is chosen once at start-up (padlark-doctor tells why).
    const auto& os = padlark::platform::current();
    session_ = secondaryLabel(QString::fromStdString(padlark::platform::linux_os::session_summary(os.session)), false, block);
    session_->setAlignment(Qt::AlignHCenter);
    session_->setWordWrap(true);
    // Hidden when the platform returns an empty session summary.
    session_->setVisible(!session_->text().isEmpty());
    b->addWidget(session_);
    column->addWidget(block);

    auto* form = new QWidget(content);
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(20, 18, 20, 20);
    f->setSpacing(18);
    auto addSection = [&](const QString& header = {}) {
        auto* section = new FormSection(header, {}, form);
        f->addWidget(section);
        return section;
    };

    setup_ = addSection(QStringLiteral("Setup"));
    // The rows are created once and reused; showSetup hides the ones with no line.
    for (int i = 0; i < kMaxSetupLines; ++i) {
        auto* row = new CheckRow;
        // Lets the detail text be selected with the mouse, for example to copy it.
        row->row()->detailLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setup_->addRow(row);
        setupRows_.push_back(row);
    }

    conflict_ = addSection();
    conflict_->addRow(symbolLine("exclamationmark.triangle.fill", tintColor(Tint::Yellow),
                                 QStringLiteral("Remote Buddy is running. Two apps controlling one remote get in each "
                                                "other's way, so quit Remote Buddy.")));
    engine_ = addSection();
    engine_->addRow(symbolLine("xmark.octagon.fill", {},
                               QStringLiteral("Padlark couldn't start. This system may not be supported.")));

    switches_ = addSection();
    enable_ = new SwitchRow(QStringLiteral("Enable Padlark"),
                            {[this] { return state_.enabled(); }, [this](const bool& on) { state_.setEnabled(on); }},
                            QStringLiteral("When off, the remote's buttons go back to the system."));
    login_ = new SwitchRow(QStringLiteral("Open at login"), {[this] { return state_.launchAtLogin(); },
                                                             [this](const bool& on) { state_.setLaunchAtLogin(on); }});
    switches_->addRow(enable_);
    switches_->addRow(login_);

    remotes_ = addSection(QStringLiteral("Remotes"));
    // connections_ is keyed by pid so that sync and remoteConnection can find each remote's label.
    for (int pid : padlark::settings::knownRemotes) {
        auto* row = new QWidget;
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        const bool round = padlark::settings::isRoundPad(pid);
        auto* icon = new QWidget(row);
        icon->setFixedWidth(22);
        auto* iconLayout = new QHBoxLayout(icon);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(new SymbolLabel(round ? "appletvremote.gen2" : "appletvremote.gen1", 18, {}, icon),
                              0, Qt::AlignCenter);
        r->addWidget(icon);
        r->addWidget(new QLabel(QString::fromStdString(padlark::settings::remoteShortName(pid)), row), 1);
        auto* connection = new ConnectionLabel(row);
        r->addWidget(connection);
        connections_[pid] = connection;
        remotes_->addRow(row);
    }

    column->addWidget(form);
    column->addStretch(1);
    scroll->setWidget(content);

    // The real system is the default source and fixer; setSetupSources replaces both.
    facts_ = [this] { return gatherSetupFacts(state_); };
    fixer_ = &systemSetupFixer();
    setupTimer_.setInterval(kSetupRefreshMs);
    connect(&setupTimer_, &QTimer::timeout, this, &GeneralPage::refreshSetup);

    using AS = padlark::app::AppState;
    // sync runs on all six state signals, while refreshSetup runs only on changes to the connected
    // remotes and to trust.
    for (auto signal : {&AS::connectedChanged, &AS::trustedChanged, &AS::remoteBuddyRunningChanged,
                        &AS::engineFailedChanged, &AS::enabledChanged, &AS::launchAtLoginChanged})
        connect(&state_, signal, this, &GeneralPage::sync);
    for (auto signal : {&AS::connectedChanged, &AS::trustedChanged})
        connect(&state_, signal, this, &GeneralPage::refreshSetup);
    // Both run once so the page is filled in before the first signal arrives.
    sync();
    refreshSetup();
}

void GeneralPage::setSetupSources(std::function<SetupFacts()> facts, SetupFixer* fixer) {
    facts_ = std::move(facts);
    fixer_ = fixer;
    refreshSetup();
}

void GeneralPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Refreshes at once on show instead of waiting for the first timer tick.
    refreshSetup();
    setupTimer_.start();
}

void GeneralPage::hideEvent(QHideEvent* event) {
    // Stopping the timer means the facts are not gathered while the page is hidden.
    setupTimer_.stop();
    QWidget::hideEvent(event);
}

void GeneralPage::refreshSetup() {
    // Without a facts source the list is empty, and showSetup then hides every row and the
    // section.
    setupLines_ = facts_ ? setupLines(facts_()) : std::vector<SetupLine>{};
    showSetup();
}

void GeneralPage::showSetup() {
    bool anyMissing = false;
    for (std::size_t i = 0; i < setupRows_.size(); ++i) {
        CheckRow* row = setupRows_[i];
        if (i >= setupLines_.size()) {
            row->hide();
            continue;
        }
        const SetupLine& line = setupLines_[i];
        // A line that is fine again forgets its fix result, so a later problem shows the plain
        // detail again.
        if (line.ok) triedFixes_.erase(line.title);
        // What the fix did is said only while the line still offers that fix.
        const auto tried = line.fix == triedFix_.value(line.title, SetupFix::none) ? triedFixes_.find(line.title)
                                                                                    : triedFixes_.end();
        const QString detail = tried == triedFixes_.end() ? line.detail : tried->second ? line.fixDone : line.fixFailed;
        anyMissing = anyMissing || !line.ok;
        // No button text is given when there is no fix. The lambda holds a copy of line, which
        // outlives setupLines_ being rebuilt.
        row->show(line.title, detail, line.ok ? VoiceCheck::ok : VoiceCheck::missing,
                  line.fix == SetupFix::none ? QString() : line.button, [this, line] { runFix(line); });
        row->setVisible(true);
    }
    // The section shows only while at least one line is not ok.
    setup_->setVisible(anyMissing);
}

void GeneralPage::runFix(const SetupLine& line) {
    bool done = false;
    // Without a fixer, done stays false and the attempt is recorded as failed.
    if (fixer_) {
        switch (line.fix) {
            case SetupFix::startPortal: done = fixer_->startPortal(); break;
            case SetupFix::allowInput: done = fixer_->allowInput(); break;
            case SetupFix::openBluetooth: done = fixer_->openBluetoothSettings(); break;
            case SetupFix::copyCommand: done = fixer_->copyToClipboard(line.command); break;
            case SetupFix::installShellExtension: done = fixer_->installShellExtension(); break;
            // A line without a fix returns without recording anything or refreshing.
            case SetupFix::none: return;
        }
    }
    // Recorded by title, then refreshed so the row shows fixDone or fixFailed.
    triedFixes_[line.title] = done;
    triedFix_[line.title] = line.fix;
    refreshSetup();
}

ConnectionLabel* GeneralPage::remoteConnection(int pid) const {
    auto it = connections_.find(pid);
    // Null for any pid that is not among the known remotes.
    return it == connections_.end() ? nullptr : it->second;
}

void GeneralPage::sync() {
    const QList<int>& connected = state_.connected();
    const bool any = !connected.isEmpty();
    symbol_->setSymbol(any ? "appletvremote.gen1.fill" : "appletvremote.gen1");
    // The accent colour is used only while a remote is connected and Padlark is enabled; otherwise
    // an invalid colour makes the SymbolLabel fall back to the secondary colour.
    symbol_->setColor(any && state_.enabled() ? accentColor(palette()) : QColor());
    status_->setText(statusLine(state_.enabled(), connected));
    conflict_->setVisible(state_.remoteBuddyRunning());
    engine_->setVisible(state_.engineFailed());
    enable_->sync();
    login_->sync();
    // Each label is set from whether its pid is in the connected list.
    for (auto& [pid, label] : connections_) label->setConnected(connected.contains(pid));
}

}  // namespace padlark::ui
