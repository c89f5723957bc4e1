// The rows of the commands editor: the built-in commands shown for reference in a disclosure
// group, and one editable row per custom command (phrase, action picker, remove button).
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "voice_commands/custom_command.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;

namespace padlark::actions {
class ActionPicker;
}

namespace padlark::voice_commands {

class CommandStore;

struct BuiltInCommandRow {
    QString spoken;       // "undo · undo that"
    QString description;  // "Undo (said on its own)"
};

// The reference rows in order: "press …", new line, delete that, then one per solo command.
std::vector<BuiltInCommandRow> builtInCommandRows();

// "Built-in commands", collapsed at first; expanded it lists the reference rows.
class BuiltInCommandsList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpokenColumnWidth = 190;

    explicit BuiltInCommandsList(QWidget* parent = nullptr);

    bool expanded() const;
    void setExpanded(bool expanded);
    QToolButton* disclosure() const { return disclosure_; }
    // The reference rows' widgets: spoken form and description, in order.
    const std::vector<std::pair<QWidget*, QWidget*>>& rows() const { return rows_; }

private:
    QToolButton* disclosure_ = nullptr;
    QWidget* content_ = nullptr;
    bool expanded_ = false;
    std::vector<std::pair<QWidget*, QWidget*>> rows_;
};

// One custom command: its phrase, an arrow, the action picker and a remove button. Edits go
// straight to the store; sync() shows what the store holds.
class CustomCommandRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhraseMaxWidth = 220;

    CustomCommandRow(CommandStore& store, const CustomCommand& command, QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    void sync(const CustomCommand& command);

    QLineEdit* phraseField() const { return phrase_; }
    // Says why the typed phrase is refused; hidden when it is not.
    QLabel* refusalLabel() const { return refusal_; }
    actions::ActionPicker* picker() const { return picker_; }
    QAbstractButton* removeButton() const { return remove_; }

private:
    void editPhrase(const QString& text);

    CommandStore& store_;
    std::string id_;
    QLineEdit* phrase_ = nullptr;
    QLabel* refusal_ = nullptr;
    bool refused_ = false;
    actions::ActionPicker* picker_ = nullptr;
    QAbstractButton* remove_ = nullptr;
};

}  // namespace padlark::voice_commands
