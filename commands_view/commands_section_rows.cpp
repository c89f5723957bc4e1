/*
 * Builds the rows of the commands editor. builtInCommandRows puts together three fixed reference
 * entries and one entry per solo command, and BuiltInCommandsList lays them out in a two-column
 * grid behind a collapsed disclosure button. Each CustomCommandRow edits one stored command, found
 * by its id. Phrase edits go through editPhrase, which refuses a phrase that a built-in command
 * already answers to. The action picker reads and writes the store through a binding, and the
 * remove button asks the store to drop the id. sync() then brings the widgets back in line with
 * the store.
 */
#include "commands_view/commands_section_rows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "action_views/action_picker.h"
#include "actions/key_labels.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "voice_commands/command_store.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace padlark::voice_commands {

namespace {

// Uses the view's explicit length, so the text needs no terminating NUL and is decoded as UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QFont calloutFont(const QFont& base) {
    QFont f = base;
    // Scales to 92% of the base size; a 13 pt font becomes 11.96 pt.
    f.setPointSizeF(f.pointSizeF() * 0.92);
    return f;
}

// Linear search by id. The pointer points into the store's list and is valid only until that list
// changes. If ids repeat, the first match wins.
const CustomCommand* findCommand(const CommandStore& store, const std::string& id) {
    for (const CustomCommand& c : store.custom())
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

std::vector<BuiltInCommandRow> builtInCommandRows() {
    std::vector<BuiltInCommandRow> rows = {
        {QStringLiteral("press \u2026"),
         QStringLiteral("Any key: \u201Cpress enter\u201D, \u201Cpress tab\u201D, \u201Cpress down arrow\u201D, "
                        "\u201Cpress control shift T\u201D, \u201Cpress F5\u201D")},
        {QStringLiteral("new line \u00B7 new paragraph"), QStringLiteral("Anywhere in what you say")},
        {QStringLiteral("delete that \u00B7 scratch that"), QStringLiteral("Removes what was just typed")},
    };
    // Each solo command adds one row after the three fixed ones, in the order soloCommands gives.
    for (const SoloCommand& solo : soloCommands()) {
        QStringList phrases;
        for (std::string_view phrase : solo.phrases) phrases << qs(phrase);
        // The keys it presses, so "go back" can be checked against what the focused app expects.
        // A desktop command has no fixed key: it presses whatever the desktop binds to it.
        const std::string_view action = solo.action;
        // For an action "key:ctrl+t", only "ctrl+t", the text after the first ':', goes to
        // shortcutTitle. Any other prefix gets the generic wording.
        const QString keys = action.starts_with("key:")
                                 ? qs(actions::shortcutTitle(action.substr(action.find(':') + 1)))
                                 : QStringLiteral("the desktop's own shortcut");
        // Phrases "undo" and "undo that" give "undo · undo that". The description is the title, a
        // comma, the keys and " (said on its own)".
        rows.push_back({phrases.join(QStringLiteral(" \u00B7 ")),
                        qs(solo.title) + QStringLiteral(", ") + keys + QStringLiteral(" (said on its own)")});
    }
    return rows;
}

BuiltInCommandsList::BuiltInCommandsList(QWidget* parent) : QWidget(parent) {
    // Never taller than its rows: collapsing gives the room back.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    disclosure_ = new QToolButton(this);
    disclosure_->setText(QStringLiteral("Built-in commands"));
    disclosure_->setAutoRaise(true);
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setArrowType(Qt::RightArrow);
    disclosure_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    disclosure_->setAccessibleName(QStringLiteral("Built-in commands"));
    column->addWidget(disclosure_);

    content_ = new QWidget(this);
    auto* grid = new QGridLayout(content_);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // The column minimum and the fixed label width are both kSpokenColumnWidth, so wrapped phrases
    // line up. Column 1 takes the rest of the width.
    grid->setColumnMinimumWidth(0, kSpokenColumnWidth);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const BuiltInCommandRow& row : builtInCommandRows()) {
        auto* spoken = new QLabel(row.spoken, content_);
        QFont medium = calloutFont(spoken->font());
        medium.setWeight(QFont::Medium);
        spoken->setFont(medium);
        spoken->setFixedWidth(kSpokenColumnWidth);
        spoken->setWordWrap(true);
        auto* description = new QLabel(row.description, content_);
        description->setFont(calloutFont(description->font()));
        description->setWordWrap(true);
        QPalette secondary = description->palette();
        // Descriptions are drawn in the secondary colour by changing only the label's WindowText
        // role.
        secondary.setColor(QPalette::WindowText, ui::secondaryColor(description->palette()));
        description->setPalette(secondary);
        grid->addWidget(spoken, r, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(description, r, 1, Qt::AlignTop);
        // The label pointers are kept in display order; the labels themselves are owned by
        // content_ as their Qt parent.
        rows_.emplace_back(spoken, description);
        ++r;
    }
    column->addWidget(content_);
    // Hidden at first, which matches expanded_ starting false.
    content_->hide();

    connect(disclosure_, &QToolButton::clicked, this, [this] { setExpanded(!expanded()); });
}

bool BuiltInCommandsList::expanded() const { return expanded_; }

// The only place that changes expanded_, so the flag, the arrow and the content's visibility stay
// in step.
void BuiltInCommandsList::setExpanded(bool expanded) {
    expanded_ = expanded;
    disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded);
}

CustomCommandRow::CustomCommandRow(CommandStore& store, const CustomCommand& command, QWidget* parent)
    : QWidget(parent), store_(store), id_(command.id) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addLayout(row);
    refusal_ = new QLabel(this);
    refusal_->setWordWrap(true);
    refusal_->setFont(ui::calloutFont());
    refusal_->hide();
    column->addWidget(refusal_);

    phrase_ = new QLineEdit(this);
    phrase_->setAccessibleName(QStringLiteral("Phrase"));
    phrase_->setPlaceholderText(QStringLiteral("e.g. show desktop"));
    phrase_->setMaximumWidth(kPhraseMaxWidth);
    phrase_->setText(QString::fromStdString(command.phrase));
    row->addWidget(phrase_, 1);

    auto* arrow = new QLabel(this);
    arrow->setPixmap(ui::symbolPixmap("arrow.right", QSize(14, 14), ui::secondaryColor(palette()), devicePixelRatioF()));
    row->addWidget(arrow);

    // Each read looks the command up again by id, so the picker always shows the store's current
    // action. If the id is gone, the action reads as empty.
    settings::Binding<std::string> action{
        [this] {
            const CustomCommand* c = findCommand(store_, id_);
            return c ? c->action : std::string();
        },
        [this](const std::string& value) { store_.setAction(id_, value); }};
    picker_ = new actions::ActionPicker(std::move(action), false, std::nullopt, this);
    row->addWidget(picker_);
    row->addStretch(0);

    auto* remove = new QToolButton(this);
    remove->setAutoRaise(true);
    remove->setIcon(ui::symbolIcon("minus.circle.fill", ui::secondaryColor(palette())));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove_ = remove;
    row->addWidget(remove_);

    // textEdited fires only for user typing, not for setText, so sync() putting text into the
    // field never writes back to the store.
    connect(phrase_, &QLineEdit::textEdited, this, [this](const QString& text) { editPhrase(text); });
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        // Copy: the store's change may delete this row.
        const std::string id = id_;
        store_.removeCommand(id);
    });
}

void CustomCommandRow::editPhrase(const QString& text) {
    // A phrase a built-in command already answers to would silently take that command's place:
    // it is refused (kept in the field to be changed, stored as no phrase) and the row says why.
    const std::optional<std::string> builtIn = builtInCommandSaying(text.toStdString());
    // Remembered so that sync() can keep the refused text in the field.
    refused_ = builtIn.has_value();
    // The message quotes the trimmed typed text and the name of the built-in command that answers
    // to it.
    if (refused_)
        refusal_->setText(QStringLiteral("\u201C%1\u201D is already the built-in \u201C%2\u201D command. Choose another "
                                         "phrase; this one is not saved.")
                              .arg(text.trimmed(), QString::fromStdString(*builtIn)));
    refusal_->setVisible(refused_);
    // Gives assistive tools the same reason the label shows, and clears it once the phrase is
    // accepted.
    phrase_->setAccessibleDescription(refused_ ? refusal_->text() : QString());
    // The refusal state is settled before this write, so any sync() the store's change leads to
    // sees the current refused_. A refused phrase is stored as empty.
    store_.setPhrase(id_, refused_ ? std::string() : text.toStdString());
}

void CustomCommandRow::sync(const CustomCommand& command) {
    const QString phrase = QString::fromStdString(command.phrase);
    // The field being typed in already shows the stored text; setting it would move the cursor.
    // A refused phrase stays in the field while the store holds none.
    if (phrase_->text() != phrase && !(refused_ && phrase.isEmpty())) phrase_->setText(phrase);
    // The picker re-reads the action through its binding.
    picker_->sync();
}

}  // namespace padlark::voice_commands
