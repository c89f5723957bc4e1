#include "settings_window/general_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "platform/linux/session_choice.h"
#include "platform/platform.h"
#include "settings/remote_models.h"
#include "settings_window/form_section.h"
#include "settings_window/notice_row.h"
#include "settings_window/theme.h"

namespace padlark::ui {

QString statusLine(bool enabled, const QList<int>& connected) {
    if (!enabled) return QStringLiteral("Turned off");
    if (connected.isEmpty()) return QStringLiteral("No remote connected. Press a button on it to wake it.");
    if (connected.size() == 1)
        return QString::fromStdString(padlark::settings::remoteName(connected.front())) + QStringLiteral(" connected");
    return QString::number(connected.size()) + QStringLiteral(" remotes connected");
}

namespace {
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
    // The backend is chosen once at start-up; its reason is one hover away.
    const auto& os = padlark::platform::current();
    session_ = secondaryLabel(QString::fromStdString(padlark::platform::linux_os::session_summary(os.session)), false, block);
    session_->setAlignment(Qt::AlignHCenter);
    session_->setWordWrap(true);
    if (os.session_reason) session_->setToolTip(QString::fromUtf8(os.session_reason));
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

    accessibility_ = addSection();
    accessibilityRow_ = new NoticeRow(
        "hand.raised.fill", 22, tintColor(Tint::Orange), QStringLiteral("Accessibility permission needed"),
        QStringLiteral("Padlark moves the pointer and presses keys for you. Turn it on in System Settings."), 12);
    auto* open = new QPushButton(QStringLiteral("Open Settings…"));
    open->setDefault(true);  // the prominent button of the page
    connect(open, &QPushButton::clicked, this, [] { padlark::app::openAccessibilitySettings(); });
    accessibilityRow_->setTrailing(open);
    accessibility_->addRow(accessibilityRow_);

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

    using AS = padlark::app::AppState;
    for (auto signal : {&AS::connectedChanged, &AS::trustedChanged, &AS::remoteBuddyRunningChanged,
                        &AS::engineFailedChanged, &AS::enabledChanged, &AS::launchAtLoginChanged})
        connect(&state_, signal, this, &GeneralPage::sync);
    sync();
}

ConnectionLabel* GeneralPage::remoteConnection(int pid) const {
    auto it = connections_.find(pid);
    return it == connections_.end() ? nullptr : it->second;
}

void GeneralPage::sync() {
    const QList<int>& connected = state_.connected();
    const bool any = !connected.isEmpty();
    symbol_->setSymbol(any ? "appletvremote.gen1.fill" : "appletvremote.gen1");
    symbol_->setColor(any && state_.enabled() ? accentColor(palette()) : QColor());
    status_->setText(statusLine(state_.enabled(), connected));
    accessibility_->setVisible(!state_.trusted());
    conflict_->setVisible(state_.remoteBuddyRunning());
    engine_->setVisible(state_.engineFailed());
    enable_->sync();
    login_->sync();
    for (auto& [pid, label] : connections_) label->setConnected(connected.contains(pid));
}

}  // namespace padlark::ui
