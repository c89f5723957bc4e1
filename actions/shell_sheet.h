// The sheet that edits a shell-command action. It starts from the current value's command when
// that value is a "shell:" action, keeps the command exactly as typed, and refuses a command that
// is only spaces and tabs.
#pragma once

#include <string>

#include <QDialog>

#include "settings/binding.h"

class QLineEdit;
class QPushButton;

namespace padlark::actions {

class ShellSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    explicit ShellSheet(settings::Binding<std::string> value, QWidget* parent = nullptr);

    // The command being typed, as UTF-8.
    std::string command() const;
    QLineEdit* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

    // The prefix of shell actions, and whether a typed command may be saved.
    static constexpr std::string_view kPrefix = "shell:";
    static bool isSavable(std::string_view command);

private:
    void save();

    settings::Binding<std::string> value_;
    QLineEdit* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace padlark::actions
