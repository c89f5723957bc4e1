// The editor of spoken commands, part of the voice settings page: the switch that turns them
// on, the built-in commands for reference, and the user's own commands (a phrase and the action
// it runs), with "Add Command". It shows the command store and writes every edit straight to it.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QPushButton;

namespace padlark::ui {
class FormSection;
class SwitchRow;
class ToggleSwitch;
}  // namespace padlark::ui

namespace padlark::voice_commands {

class BuiltInCommandsList;
class CommandStore;
class CustomCommandRow;

class CommandsSection final : public QWidget {
    Q_OBJECT
public:
    explicit CommandsSection(CommandStore& store, QWidget* parent = nullptr);
    // On the application's store.
    explicit CommandsSection(QWidget* parent = nullptr);

    // ---- parts, for the page and for tests ----
    ui::ToggleSwitch* commandsSwitch() const;
    BuiltInCommandsList* builtIn() const { return builtIn_; }
    ui::FormSection* firstSection() const { return first_; }
    ui::FormSection* customSection() const { return custom_; }
    QPushButton* addButton() const { return add_; }
    // The rows of the commands in the store, in its order (rows on their way out not counted).
    const std::vector<CustomCommandRow*>& rows() const { return rows_; }

private:
    void syncEnabled();
    void syncRows();
    void animateIn(CustomCommandRow* row);
    void animateOut(CustomCommandRow* row);

    CommandStore& store_;
    ui::SwitchRow* switchRow_ = nullptr;
    BuiltInCommandsList* builtIn_ = nullptr;
    ui::FormSection* first_ = nullptr;
    ui::FormSection* custom_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<CustomCommandRow*> rows_;
    // Off while the editor is built: the rows present at the start are simply there.
    bool animateRows_ = false;
};

}  // namespace padlark::voice_commands
