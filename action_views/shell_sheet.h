// The sheet that edits a shell-command action. It starts from the current value's command when
// that value is a "shell:" action, keeps the command exactly as typed, and refuses a command that
// is only spaces and tabs. "Try" runs it once, there and then, and shows its output.
#pragma once

#include <string>

#include <QDialog>

#include "settings/binding.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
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
    // "Try" runs the typed command now and shows what it printed and how it ended.
    QPushButton* tryButton() const { return try_; }
    QPlainTextEdit* outputView() const { return output_; }
    QLabel* outcomeLabel() const { return outcome_; }
    // A try that runs longer than this is stopped (the action itself has no limit).
    static constexpr int kTryLimitMs = 10000;

    // The prefix of shell actions, and whether a typed command may be saved.
    static constexpr std::string_view kPrefix = "shell:";
    static bool isSavable(std::string_view command);

signals:
    // A try ended; the outcome and output are shown.
    void tried();

private:
    void save();
    void tryCommand();
    void showTry(const QString& outcome, bool failed);

    settings::Binding<std::string> value_;
    QLineEdit* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* try_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QLabel* outcome_ = nullptr;
    QProcess* trying_ = nullptr;
};

}  // namespace padlark::actions
