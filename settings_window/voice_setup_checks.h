// A setup prerequisite on the voice page: its state as a symbol, what it is, and a button that
// fixes it while it is not met.
#pragma once

#include <functional>

#include <QPushButton>
#include <QWidget>

#include "services/helper_registration.h"

namespace padlark::ui {

class NoticeRow;

class CheckRow final : public QWidget {
    Q_OBJECT
public:
    explicit CheckRow(QWidget* parent = nullptr);
    // Shows a check; the button is shown only when the state is not ok and a label is given.
    void show(const QString& title, const QString& detail, VoiceCheck state, const QString& buttonLabel,
              std::function<void()> action);
    VoiceCheck state() const { return state_; }
    QString title() const;
    QPushButton* button() const { return button_; }
    NoticeRow* row() const { return row_; }

private:
    NoticeRow* row_ = nullptr;
    QPushButton* button_ = nullptr;
    std::function<void()> action_;
    VoiceCheck state_ = VoiceCheck::missing;
};

}  // namespace padlark::ui
