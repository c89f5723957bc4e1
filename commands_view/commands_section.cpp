#include "commands_view/commands_section.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "ui/controls.h"
#include "ui/form_section.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "voice_commands/command_store.h"
#include "commands_view/commands_section_rows.h"

namespace padlark::voice_commands {

namespace {

// A spring of 0.5 s response and 0.85 damping settles in about this long, without visible
// overshoot; rows grow or shrink and fade over it.
constexpr int kRowMotionMs = 450;

}  // namespace

CommandsSection::CommandsSection(QWidget* parent) : CommandsSection(CommandStore::shared(), parent) {}

CommandsSection::CommandsSection(CommandStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    first_ = new ui::FormSection({}, {}, this);
    switchRow_ = new ui::SwitchRow(
        QStringLiteral("Voice commands"),
        ui::Binding<bool>{[this] { return store_.enabled(); },
                          [this](const bool& on) {
                              if (on != store_.enabled()) store_.setEnabled(on);
                          }},
        QStringLiteral("Say \u201Cpress enter\u201D, \u201Cpress control T\u201D, \u201Cnew line\u201D, "
                       "or on its own \u201Cundo\u201D, \u201Cselect all\u201D, \u201Cdelete that\u201D."));
    first_->addRow(switchRow_);
    builtIn_ = new BuiltInCommandsList;
    first_->addRow(builtIn_);
    column->addWidget(first_);

    custom_ = new ui::FormSection(QStringLiteral("Your commands"),
                                  QStringLiteral("Say the phrase on its own, or within a sentence, to run its action."),
                                  this);
    auto* addRow = new QWidget;
    auto* addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    add_ = new QPushButton(QStringLiteral("Add Command"), addRow);
    add_->setIcon(ui::symbolIcon("plus", ui::accentColor(palette())));
    add_->setFlat(true);
    addLine->addWidget(add_);
    addLine->addStretch(1);
    custom_->addRow(addRow);
    column->addWidget(custom_);

    // The new row's phrase takes the focus: typing goes into it, not into the button (where a
    // space would add another row).
    connect(add_, &QPushButton::clicked, this, [this] {
        const std::string id = store_.addCommand();
        for (CustomCommandRow* row : rows_)
            if (row->id() == id) row->phraseField()->setFocus(Qt::OtherFocusReason);
    });
    connect(&store_, &CommandStore::enabledChanged, this, &CommandsSection::syncEnabled);
    connect(&store_, &CommandStore::customChanged, this, &CommandsSection::syncRows);

    syncEnabled();
    syncRows();
    animateRows_ = true;
}

ui::ToggleSwitch* CommandsSection::commandsSwitch() const { return switchRow_->toggle(); }

void CommandsSection::syncEnabled() {
    const bool on = store_.enabled();
    switchRow_->sync();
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
    std::vector<CustomCommandRow*> ordered, entering;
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
            entering.push_back(row);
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
    if (animateRows_)
        for (CustomCommandRow* row : entering) animateIn(row);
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

// A row grows and fades through its place in the card (the holder that gives it the row
// insets), so nothing of it shows before it has entered or after it has left.
void CommandsSection::animateIn(CustomCommandRow* row) {
    QWidget* place = row->parentWidget();
    opacityOf(row)->setOpacity(0.0);
    place->setMaximumHeight(0);
    QVariantAnimation* motion = startRowMotion(row, 0.0, 1.0);
    connect(motion, &QVariantAnimation::valueChanged, row, [row, place](const QVariant& v) {
        const double t = v.toDouble();
        place->setMaximumHeight(int(place->sizeHint().height() * t + 0.5));
        opacityOf(row)->setOpacity(t);
    });
    connect(motion, &QVariantAnimation::finished, row, [row, place, motion] {
        place->setMaximumHeight(QWIDGETSIZE_MAX);
        row->setGraphicsEffect(nullptr);
        motion->deleteLater();
    });
    motion->start();
}

void CommandsSection::animateOut(CustomCommandRow* row) {
    // Out of the editor at once (nothing can edit it any more), gone from the screen after
    // its fade.
    row->setEnabled(false);
    QWidget* place = row->parentWidget();
    const int from = place->height() > 0 ? place->height() : place->sizeHint().height();
    const double shown = opacityOf(row)->opacity();
    QVariantAnimation* motion = startRowMotion(row, shown, 0.0);
    connect(motion, &QVariantAnimation::valueChanged, row, [row, place, from](const QVariant& v) {
        const double t = v.toDouble();
        place->setMaximumHeight(int(from * t + 0.5));
        opacityOf(row)->setOpacity(t);
    });
    connect(motion, &QVariantAnimation::finished, place, &QObject::deleteLater);
    motion->start();
}

}  // namespace padlark::voice_commands
