/*
 * Lays out one setup check as a notice row with a plain-weight title, a detail line, a state
 * symbol and a trailing fix button. Each show() call replaces the title, detail, state and action
 * together, and picks the symbol and tint from the state.
 */
#include "settings_window/voice_setup_checks.h"

#include <QVBoxLayout>

#include "settings_window/notice_row.h"
#include "ui/theme.h"

namespace padlark::ui {

CheckRow::CheckRow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Starts on the dashed circle, matching the default missing state, until show() is first
    // called.
    row_ = new NoticeRow("circle.dashed", 20, {}, {}, {}, 10, this);
    QFont plain = row_->titleLabel()->font();
    plain.setWeight(QFont::Normal);
    row_->titleLabel()->setFont(plain);
    row_->detailLabel()->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton;
    // The lambda reads action_ at click time, so a later show() swaps the action without
    // reconnecting; an empty action makes the click do nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (action_) action_();
    });
    row_->setTrailing(button_);
    layout->addWidget(row_);
}

QString CheckRow::title() const { return row_->titleLabel()->text(); }

void CheckRow::show(const QString& title, const QString& detail, VoiceCheck state, const QString& buttonLabel,
                    std::function<void()> action) {
    state_ = state;
    action_ = std::move(action);
    row_->titleLabel()->setText(title);
    row_->detailLabel()->setText(detail);
    switch (state) {
        case VoiceCheck::ok:
            row_->symbol()->setSymbol("checkmark.circle.fill");
            row_->symbol()->setColor(tintColor(Tint::Green));
            break;
        case VoiceCheck::needsApproval:
            row_->symbol()->setSymbol("exclamationmark.circle.fill");
            row_->symbol()->setColor(tintColor(Tint::Orange));
            break;
        case VoiceCheck::missing:
            row_->symbol()->setSymbol("circle.dashed");
            row_->symbol()->setColor({});
            break;
    }
    button_->setText(buttonLabel);
    // For example, needsApproval with a label but no action keeps the button hidden.
    button_->setVisible(state != VoiceCheck::ok && !buttonLabel.isEmpty() && action_ != nullptr);
}

}  // namespace padlark::ui
