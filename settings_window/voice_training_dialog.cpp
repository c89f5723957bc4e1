/*
 * Builds a window-modal dialog that only mirrors a VoiceTrainingSession and forwards its buttons
 * to it. The constructor lays out a reading stage (position, prompt progress, prompt text, level
 * meter, Back/Record/Next/Train) and an adapting stage (step text, training progress, Cancel),
 * plus a message line and Close. Every `changed` signal from the session runs sync, which rebuilds
 * visibility, texts and enabled states from the session alone, while `levelChanged` touches only
 * the meter. done intercepts each close: during adaptation it cancels and defers the close until
 * sync sees adaptation has ended, and during recording it stops first.
 */
#include "settings_window/voice_training_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings_window/notice_row.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {

// Makes a progress bar from 0 to `maximum` with its percentage text hidden; the bar is owned by
// `parent`.
QProgressBar* bar(int maximum, QWidget* parent) {
    auto* b = new QProgressBar(parent);
    b->setRange(0, maximum);
    b->setTextVisible(false);
    return b;
}

// Resolution of the training bar: a session fraction of 0.4567 becomes 456.7 + 0.5, truncated to
// 457 of 1000.
constexpr int kFractionSteps = 1000;

}  // namespace

VoiceTrainingDialog::VoiceTrainingDialog(SpeakerTrainer& trainer, padlark::voice::Microphone& microphone,
                                         const std::string& model, bool remoteMic, QWidget* parent)
    : QDialog(parent), session_(trainer, microphone, model) {
    setWindowTitle(QStringLiteral("Train your voice"));
    setWindowModality(Qt::WindowModal);

    auto* column = new QVBoxLayout(this);
    // The strut below subtracts these 22 px margins on both sides: 520 − 44 = 476 px of content,
    // so the dialog stays kWidth wide.
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    // The dialog takes the height of what it shows at each stage.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addStrut(kWidth - 44);  // the width, whatever the stage shows

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    headingRow->addWidget(new SymbolLabel("waveform.circle.fill", 22, tintColor(Tint::Red), this));
    auto* heading = new QLabel(QStringLiteral("Train your voice"), this);
    heading->setFont(headlineFont());
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    column->addLayout(headingRow);

    auto* intro = secondaryLabel(QStringLiteral("Read each sentence aloud in your usual voice. When every sentence "
                                                "is recorded, Train tunes speech recognition to your voice. Nothing "
                                                "is saved until training succeeds."),
                                 true, this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    micNote_ = secondaryLabel(QStringLiteral("Training uses this computer's microphone, not the remote's."), true,
                              this);
    micNote_->setWordWrap(true);
    // The note shows only when the remote being set up has its own microphone.
    micNote_->setVisible(remoteMic);
    column->addWidget(micNote_);

    auto* positionRow = new QHBoxLayout;
    position_ = new QLabel(this);
    positionRow->addWidget(position_);
    // A session with no prompts still gets a range of 0..1, since a 0..0 range would turn the bar
    // into a busy indicator.
    promptProgress_ = bar(std::max(1, session_.count()), this);
    promptProgress_->setAccessibleName(QStringLiteral("Prompts recorded"));
    positionRow->addWidget(promptProgress_, 1);
    column->addLayout(positionRow);

    prompt_ = new QLabel(this);
    QFont promptFont = titleFont();
    // The prompt uses three quarters of the title font's point size.
    promptFont.setPointSizeF(promptFont.pointSizeF() * 0.75);
    prompt_->setFont(promptFont);
    prompt_->setWordWrap(true);
    prompt_->setAlignment(Qt::AlignCenter);
    prompt_->setMinimumHeight(90);
    prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(prompt_);

    // 0..100 matches the scaling of session_.level() in the levelChanged handler below.
    level_ = bar(100, this);
    level_->setAccessibleName(QStringLiteral("Microphone level"));
    level_->setMaximumHeight(8);
    column->addWidget(level_);

    auto* readingButtons = new QHBoxLayout;
    back_ = new QPushButton(QStringLiteral("Back"), this);
    record_ = new QPushButton(QStringLiteral("Record"), this);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    adapt_ = new QPushButton(QStringLiteral("Train"), this);
    readingButtons->addWidget(back_);
    readingButtons->addStretch(1);
    readingButtons->addWidget(record_);
    readingButtons->addStretch(1);
    readingButtons->addWidget(next_);
    readingButtons->addWidget(adapt_);
    column->addLayout(readingButtons);

    step_ = new QLabel(this);
    step_->setWordWrap(true);
    column->addWidget(step_);
    auto* adaptRow = new QHBoxLayout;
    adaptProgress_ = bar(kFractionSteps, this);
    adaptProgress_->setAccessibleName(QStringLiteral("Training progress"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    adaptRow->addWidget(adaptProgress_, 1);
    adaptRow->addWidget(cancel_);
    column->addLayout(adaptRow);

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setMinimumHeight(40);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(message_);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    bottom->addWidget(close_);
    column->addLayout(bottom);

    // One button both starts and stops a take; sync gives it the matching text.
    connect(record_, &QPushButton::clicked, this, [this] {
        if (session_.stage() == VoiceTrainingSession::Stage::recording)
            session_.stop();
        else
            session_.record();
    });
    // Back, Next, Train and Cancel go straight to session slots. Close goes through reject, which
    // reaches the done override.
    connect(back_, &QPushButton::clicked, &session_, &VoiceTrainingSession::back);
    connect(next_, &QPushButton::clicked, &session_, &VoiceTrainingSession::next);
    connect(adapt_, &QPushButton::clicked, &session_, &VoiceTrainingSession::adapt);
    connect(cancel_, &QPushButton::clicked, &session_, &VoiceTrainingSession::cancel);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // sync derives all widget state from the session, so it may run any number of times and in any
    // order of changes.
    connect(&session_, &VoiceTrainingSession::changed, this, &VoiceTrainingDialog::sync);
    connect(&session_, &VoiceTrainingSession::levelChanged, this,
            [this] { level_->setValue(static_cast<int>(session_.level() * 100 + 0.5)); });
    // Brings the widgets in line with the session before any signal arrives.
    sync();
}

void VoiceTrainingDialog::sync() {
    using Stage = VoiceTrainingSession::Stage;
    const Stage stage = session_.stage();
    // Recording counts as reading, so the prompt and its controls stay on screen during a take.
    const bool reading = stage == Stage::reading || stage == Stage::recording;

    position_->setText(session_.position());
    // The bar counts recorded takes against the prompt count set in the constructor.
    promptProgress_->setValue(session_.takes());
    prompt_->setText(session_.prompt());
    // The eight reading widgets are shown or hidden together.
    for (QWidget* w : {static_cast<QWidget*>(position_), static_cast<QWidget*>(promptProgress_),
                       static_cast<QWidget*>(prompt_), static_cast<QWidget*>(level_), static_cast<QWidget*>(back_),
                       static_cast<QWidget*>(record_), static_cast<QWidget*>(next_), static_cast<QWidget*>(adapt_)})
        w->setVisible(reading);
    // The button reads "Stop" during a take, "Record Again" when the current prompt already has a
    // take, and "Record" otherwise.
    record_->setText(stage == Stage::recording           ? QStringLiteral("Stop")
                     : session_.hasTake(session_.current()) ? QStringLiteral("Record Again")
                                                            : QStringLiteral("Record"));
    // The button stays enabled while recording, so a take can always be stopped even when
    // canRecord is false.
    record_->setEnabled(stage == Stage::recording || session_.canRecord());
    back_->setEnabled(session_.canGoBack());
    next_->setEnabled(session_.canGoNext());
    adapt_->setEnabled(session_.canAdapt());
    // Exactly one of Train and Record is the default button, the one Enter presses: Train once
    // adapting is possible.
    adapt_->setDefault(session_.canAdapt());
    record_->setDefault(!session_.canAdapt());

    const bool adapting = stage == Stage::adapting;
    step_->setVisible(adapting);
    adaptProgress_->setVisible(adapting);
    cancel_->setVisible(adapting);
    // Cancel goes inactive once a cancel is under way, so it is not sent twice.
    cancel_->setEnabled(adapting && !session_.cancelling());
    step_->setText(session_.adaptStep());
    adaptProgress_->setValue(static_cast<int>(session_.adaptFraction() * kFractionSteps + 0.5));

    message_->setText(session_.message());
    QPalette pal = message_->palette();
    // Problems show in red; other messages use the secondary color from the dialog's palette.
    pal.setColor(QPalette::WindowText,
                 session_.messageIsProblem() ? tintColor(Tint::Red) : secondaryColor(palette()));
    message_->setPalette(pal);
    // After success the same button reads Done, and done turns its reject into Accepted.
    close_->setText(stage == Stage::trained ? QStringLiteral("Done") : QStringLiteral("Close"));

    // This finishes a close that done deferred. The flag is cleared first so the close happens
    // once, and the result is Accepted only if training ended in the trained stage.
    if (closeWhenStopped_ && !adapting) {
        closeWhenStopped_ = false;
        QDialog::done(stage == Stage::trained ? Accepted : Rejected);
    }
}

// Every close ends here, including reject from Close or Escape.
void VoiceTrainingDialog::done(int result) {
    // While adapting, the dialog stays open. It sets the flag and asks for a cancel, and sync
    // closes the dialog when a later change shows adaptation has stopped.
    if (session_.stage() == VoiceTrainingSession::Stage::adapting) {
        closeWhenStopped_ = true;
        session_.cancel();
        return;
    }
    // An active take is stopped before the dialog closes.
    if (session_.stage() == VoiceTrainingSession::Stage::recording) session_.stop();
    // A trained session turns any result into Accepted; otherwise the caller's result stands.
    QDialog::done(session_.stage() == VoiceTrainingSession::Stage::trained ? Accepted : result);
}

}  // namespace padlark::ui
