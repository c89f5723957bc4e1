// "Train your voice": the user reads a list of prompts into the computer's microphone, one at a
// time, and Padlark then adapts speech recognition to that voice. The dialog only draws its
// session (voice_training_model.h) and passes the buttons on to it.
#pragma once

#include <string>

#include <QDialog>

#include "services/voice_training_model.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace padlark::ui {

class VoiceTrainingDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    // remoteMic: the remote being set up hears through its own microphone; training still uses
    // the computer's, and the dialog says so.
    VoiceTrainingDialog(SpeakerTrainer& trainer, padlark::voice::Microphone& microphone, const std::string& model,
                        bool remoteMic, QWidget* parent = nullptr);

    VoiceTrainingSession& session() { return session_; }
    QLabel* position() const { return position_; }
    QLabel* prompt() const { return prompt_; }
    QLabel* message() const { return message_; }
    QLabel* microphoneNote() const { return micNote_; }
    QProgressBar* promptProgress() const { return promptProgress_; }
    QProgressBar* levelMeter() const { return level_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* adaptButton() const { return adapt_; }
    QProgressBar* adaptProgress() const { return adaptProgress_; }
    QLabel* adaptStep() const { return step_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* closeButton() const { return close_; }

    // Closing while adaptation runs cancels it first and closes once it has stopped.
    void done(int result) override;

private:
    void sync();

    VoiceTrainingSession session_;
    bool closeWhenStopped_ = false;
    QStackedWidget* pages_ = nullptr;
    QLabel* micNote_ = nullptr;
    QLabel* position_ = nullptr;
    QProgressBar* promptProgress_ = nullptr;
    QLabel* prompt_ = nullptr;
    QProgressBar* level_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* adapt_ = nullptr;
    QProgressBar* adaptProgress_ = nullptr;
    QLabel* step_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace padlark::ui
