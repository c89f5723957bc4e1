// The General page, the window's home: the big status picture and line, the setup lines that
// say what stops the remote from working and what fixes it, the other problems (a conflicting
// application, an engine that did not start), the master and login switches, and the known
// remote models with their connection state.
#pragma once

#include <functional>
#include <map>

#include <QHash>
#include <QLabel>
#include <QList>
#include <QTimer>
#include <QWidget>

#include "settings_window/setup_lines.h"

namespace padlark::app {
class AppState;
}

namespace padlark::ui {

class CheckRow;
class ConnectionLabel;
class SetupFixer;
class FormSection;
class NoticeRow;
class SwitchRow;
class SymbolLabel;

// The line under the status picture.
QString statusLine(bool enabled, const QList<int>& connected);

class GeneralPage final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPage(padlark::app::AppState& state, QWidget* parent = nullptr);

    // Where the setup lines' facts come from and who carries out their fixes; the real system
    // unless a test says otherwise. Refreshes the lines.
    void setSetupSources(std::function<SetupFacts()> facts, SetupFixer* fixer);
    // Looks at the system again (also every few seconds while the page is shown).
    void refreshSetup();

    SymbolLabel* statusSymbol() const { return symbol_; }
    QLabel* statusLabel() const { return status_; }
    // Which way input is posted in this session (hidden when the platform does not say).
    QLabel* sessionLabel() const { return session_; }
    // The sections of the form in order; sections that do not apply are hidden.
    // The setup lines; shown only while one of them needs something.
    FormSection* setupSection() const { return setup_; }
    const std::vector<CheckRow*>& setupRows() const { return setupRows_; }
    FormSection* conflictSection() const { return conflict_; }
    FormSection* engineSection() const { return engine_; }
    FormSection* switchesSection() const { return switches_; }
    FormSection* remotesSection() const { return remotes_; }
    SwitchRow* enableRow() const { return enable_; }
    SwitchRow* loginRow() const { return login_; }
    ConnectionLabel* remoteConnection(int pid) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void showSetup();
    void runFix(const SetupLine& line);
    padlark::app::AppState& state_;
    SymbolLabel* symbol_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* session_ = nullptr;
    FormSection* setup_ = nullptr;
    std::vector<CheckRow*> setupRows_;
    std::vector<SetupLine> setupLines_;
    // Lines whose fix was tried, by title: whether it could be carried out. Kept until the
    // line is fine.
    std::map<QString, bool> triedFixes_;
    QHash<QString, SetupFix> triedFix_;
    std::function<SetupFacts()> facts_;
    SetupFixer* fixer_ = nullptr;
    QTimer setupTimer_;
    FormSection* conflict_ = nullptr;
    FormSection* engine_ = nullptr;
    FormSection* switches_ = nullptr;
    FormSection* remotes_ = nullptr;
    SwitchRow* enable_ = nullptr;
    SwitchRow* login_ = nullptr;
    std::map<int, ConnectionLabel*> connections_;
};

}  // namespace padlark::ui
