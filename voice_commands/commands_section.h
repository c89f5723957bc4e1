// The editor of spoken commands, part of the voice settings page: the switch that turns them
// on, the built-in commands for reference, and the user's own commands (a phrase and the action
// it runs), with "Add Command". It shows the command store and writes every edit straight to it.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QPushButton;

namespace padlark::voice_commands {

class BuiltInCommandsList;
class CommandStore;
class CommandsFormSection;
class CommandsSwitch;
class CustomCommandRow;

class CommandsSection final : public QWidget {
    Q_OBJECT
public:
    explicit CommandsSection(CommandStore& store, QWidget* parent = nullptr);
    // On the application's store.
    explicit CommandsSection(QWidget* parent = nullptr);

    // ---- parts, for the page and for tests ----
    CommandsSwitch* commandsSwitch() const { return switch_; }
    BuiltInCommandsList* builtIn() const { return builtIn_; }
    CommandsFormSection* firstSection() const { return first_; }
    CommandsFormSection* customSection() const { return custom_; }
    QPushButton* addButton() const { return add_; }
    // The rows of the commands in the store, in its order (rows on their way out not counted).
    const std::vector<CustomCommandRow*>& rows() const { return rows_; }

private:
    void syncEnabled();
    void syncRows();
    void animateIn(CustomCommandRow* row);
    void animateOut(CustomCommandRow* row);

    CommandStore& store_;
    CommandsSwitch* switch_ = nullptr;
    BuiltInCommandsList* builtIn_ = nullptr;
    CommandsFormSection* first_ = nullptr;
    CommandsFormSection* custom_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<CustomCommandRow*> rows_;
};

}  // namespace padlark::voice_commands
