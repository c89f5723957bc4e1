// The General page, the window's home: the big status picture and line, the problems that stop
// the remote from working, the master and login switches, and the known remote models with
// their connection state.
#pragma once

#include <map>

#include <QLabel>
#include <QList>
#include <QWidget>

namespace padlark::app {
class AppState;
}

namespace padlark::ui {

class ConnectionLabel;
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

    SymbolLabel* statusSymbol() const { return symbol_; }
    QLabel* statusLabel() const { return status_; }
    // Which way input is posted in this session (hidden when the platform does not say).
    QLabel* sessionLabel() const { return session_; }
    // The sections of the form in order; sections that do not apply are hidden.
    FormSection* accessibilitySection() const { return accessibility_; }
    FormSection* conflictSection() const { return conflict_; }
    FormSection* engineSection() const { return engine_; }
    FormSection* switchesSection() const { return switches_; }
    FormSection* remotesSection() const { return remotes_; }
    NoticeRow* accessibilityRow() const { return accessibilityRow_; }
    SwitchRow* enableRow() const { return enable_; }
    SwitchRow* loginRow() const { return login_; }
    ConnectionLabel* remoteConnection(int pid) const;

private:
    void sync();
    padlark::app::AppState& state_;
    SymbolLabel* symbol_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* session_ = nullptr;
    FormSection* accessibility_ = nullptr;
    FormSection* conflict_ = nullptr;
    FormSection* engine_ = nullptr;
    FormSection* switches_ = nullptr;
    FormSection* remotes_ = nullptr;
    NoticeRow* accessibilityRow_ = nullptr;
    SwitchRow* enable_ = nullptr;
    SwitchRow* login_ = nullptr;
    std::map<int, ConnectionLabel*> connections_;
};

}  // namespace padlark::ui
