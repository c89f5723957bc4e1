// The header of the remote pages: which remote model's settings the page edits, whether that
// remote is connected, and a way to reset it to the model's defaults.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace padlark::settings {
class SettingsStore;
}
namespace padlark::app {
class AppState;
}

namespace padlark::ui {

class RemoteHeader final : public QWidget {
    Q_OBJECT
public:
    RemoteHeader(padlark::settings::SettingsStore& store, padlark::app::AppState& state, QWidget* parent = nullptr);

    QComboBox* picker() const { return picker_; }
    QWidget* connectionView() const { return connection_; }
    QLabel* connectionLabel() const { return connectionText_; }
    QPushButton* resetButton() const { return reset_; }
    bool showsConnected() const;

    // The confirmation's title for the selected remote.
    QString resetQuestion() const;
    // Shows the confirmation; true when the user confirmed and the remote was reset. Tests may
    // answer in place of the user.
    bool confirmReset();
    void setConfirmAnswerForTests(int answer) { testAnswer_ = answer; }

private:
    void sync();
    padlark::settings::SettingsStore& store_;
    padlark::app::AppState& state_;
    QComboBox* picker_ = nullptr;
    QWidget* connection_ = nullptr;
    QLabel* connectionIcon_ = nullptr;
    QLabel* connectionText_ = nullptr;
    QPushButton* reset_ = nullptr;
    int testAnswer_ = -1;  // -1: ask the user; 0: cancel; 1: confirm
};

}  // namespace padlark::ui
