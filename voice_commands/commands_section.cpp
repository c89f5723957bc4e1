#include "voice_commands/commands_section.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "actions/action_picker_symbols.h"
#include "voice_commands/command_store.h"
#include "voice_commands/commands_section_form.h"
#include "voice_commands/commands_section_rows.h"

namespace padlark::voice_commands {

namespace {

// A spring of 0.5 s response and 0.85 damping settles in about this long, without visible
// overshoot; rows grow or shrink and fade over it.
constexpr int kRowMotionMs = 450;

QWidget* switchRow(CommandsSwitch* toggle, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Voice commands"), row);
    auto* subtitle = new QLabel(QStringLiteral("Say \u201Cpress enter\u201D, \u201Cpress control T\u201D, \u201Cnew line\u201D, "
                                               "or on its own \u201Cundo\u201D, \u201Cselect all\u201D, \u201Cdelete that\u201D."),
                                row);
    QFont callout = subtitle->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    subtitle->setFont(callout);
    subtitle->setWordWrap(true);
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, actions::secondaryColor(subtitle->palette()));
    subtitle->setPalette(secondary);
    labels->addWidget(title);
    labels->addWidget(subtitle);
    line->addLayout(labels, 1);
    toggle->setParent(row);
    toggle->setAccessibleName(QStringLiteral("Voice commands"));
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

CommandsSection::CommandsSection(QWidget* parent) : CommandsSection(CommandStore::shared(), parent) {}

CommandsSection::CommandsSection(CommandStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    first_ = new CommandsFormSection({}, {}, this);
    switch_ = new CommandsSwitch;
    first_->addRow(switchRow(switch_, first_));
    builtIn_ = new BuiltInCommandsList;
    first_->addRow(builtIn_);
    column->addWidget(first_);

    custom_ = new CommandsFormSection(QStringLiteral("Your commands"),
                                      QStringLiteral("Say the phrase on its own, or within a sentence, to run its action."),
                                      this);
    auto* addRow = new QWidget;
    auto* addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    add_ = new QPushButton(QStringLiteral("Add Command"), addRow);
    add_->setIcon(actions::symbolIcon("plus", actions::accentColor(palette())));
    add_->setFlat(true);
    addLine->addWidget(add_);
    addLine->addStretch(1);
    custom_->addRow(addRow);
    column->addWidget(custom_);

    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != store_.enabled()) store_.setEnabled(on);
    });
    connect(add_, &QPushButton::clicked, this, [this] { store_.addCommand(); });
    connect(&store_, &CommandStore::enabledChanged, this, &CommandsSection::syncEnabled);
    connect(&store_, &CommandStore::customChanged, this, &CommandsSection::syncRows);

    syncEnabled();
    syncRows();
    // Rows present at the start are simply there.
    for (CustomCommandRow* row : rows_) {
        row->setMaximumHeight(QWIDGETSIZE_MAX);
        row->setGraphicsEffect(nullptr);
    }
}

void CommandsSection::syncEnabled() {
    const bool on = store_.enabled();
    if (switch_->isChecked() != on) switch_->setChecked(on);
    builtIn_->setEnabled(on);
    custom_->setEnabled(on);
}

void CommandsSection::syncRows() {
    const std::vector<CustomCommand>& commands = store_.custom();
    // Rows whose command is gone leave.
    std::vector<CustomCommandRow*> kept;
    for (CustomCommandRow* row : rows_) {
        const bool present = std::any_of(commands.begin(), commands.end(),
                                         [&](const CustomCommand& c) { return c.id == row->id(); });
        if (present) kept.push_back(row);
        else animateOut(row);
    }
    // Then every command in order: an existing row keeps its widgets (and the focus and cursor
    // of a phrase being typed); a new one enters.
    std::vector<CustomCommandRow*> ordered;
    for (const CustomCommand& command : commands) {
        auto it = std::find_if(kept.begin(), kept.end(), [&](CustomCommandRow* r) { return r->id() == command.id; });
        CustomCommandRow* row = nullptr;
        if (it != kept.end()) {
            row = *it;
            kept.erase(it);
            row->sync(command);
        } else if (std::none_of(ordered.begin(), ordered.end(),
                                [&](CustomCommandRow* r) { return r->id() == command.id; })) {
            row = new CustomCommandRow(store_, command);
            animateIn(row);
        }
        if (row) ordered.push_back(row);
    }
    // A second command with an id already shown has no row of its own (ids are unique in
    // practice; removing by id takes both).
    for (CustomCommandRow* row : kept) animateOut(row);

    // Put the rows in store order above "Add Command"; rows on their way out stay where they
    // were while they fade.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        custom_->insertRow(i == 0 ? 0 : custom_->indexOf(ordered[i - 1]) + 1, ordered[i]);
    rows_ = std::move(ordered);
}

namespace {

// The one motion a row has at a time: a new one (leaving while still entering) replaces it.
QVariantAnimation* startRowMotion(CustomCommandRow* row, double from, double to) {
    for (QVariantAnimation* running : row->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
    auto* motion = new QVariantAnimation(row);
    motion->setDuration(kRowMotionMs);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    motion->setStartValue(from);
    motion->setEndValue(to);
    return motion;
}

QGraphicsOpacityEffect* opacityOf(QWidget* row) {
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(row);
        row->setGraphicsEffect(fade);
    }
    return fade;
}

}  // namespace

void CommandsSection::animateIn(CustomCommandRow* row) {
    opacityOf(row)->setOpacity(0.0);
    row->setMaximumHeight(0);
    QVariantAnimation* motion = startRowMotion(row, 0.0, 1.0);
    connect(motion, &QVariantAnimation::valueChanged, row, [row](const QVariant& v) {
        const double t = v.toDouble();
        row->setMaximumHeight(int(row->sizeHint().height() * t + 0.5));
        opacityOf(row)->setOpacity(t);
    });
    connect(motion, &QVariantAnimation::finished, row, [row, motion] {
        row->setMaximumHeight(QWIDGETSIZE_MAX);
        row->setGraphicsEffect(nullptr);
        motion->deleteLater();
    });
    motion->start();
}

void CommandsSection::animateOut(CustomCommandRow* row) {
    // Out of the editor at once (nothing can edit it any more), gone from the screen after
    // its fade.
    row->setEnabled(false);
    const int from = row->height() > 0 ? row->height() : row->sizeHint().height();
    const double shown = opacityOf(row)->opacity();
    QVariantAnimation* motion = startRowMotion(row, shown, 0.0);
    connect(motion, &QVariantAnimation::valueChanged, row, [row, from](const QVariant& v) {
        const double t = v.toDouble();
        row->setMaximumHeight(int(from * t + 0.5));
        opacityOf(row)->setOpacity(t);
    });
    connect(motion, &QVariantAnimation::finished, row, &QObject::deleteLater);
    motion->start();
}

}  // namespace padlark::voice_commands
