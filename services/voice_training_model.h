// One voice-training session, without widgets: the prompts and where the reader is, the take
// being recorded from the computer's microphone and its level, the takes kept so far, and the
// adaptation that runs on a worker thread once every prompt has a take.
//
//   reading --record--> recording --stop (take kept or turned away)--> reading
//   reading (every prompt has a take) --adapt--> adapting --done--> trained
//                                                         --error / cancel--> reading
//
// Nothing is stored while reading: the takes live in this object only, and the trainer stores
// its result in one step when adaptation succeeds. Closing the session (destroying it) stops the
// microphone and cancels and waits for a running adaptation, which then stores nothing.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/voice_training_audio.h"
#include "services/voice_training_trainer.h"
#include "voice/controller/microphone.h"

namespace padlark::ui {

class VoiceTrainingSession final : public QObject, private padlark::voice::MicrophoneSink {
    Q_OBJECT
public:
    enum class Stage { reading, recording, adapting, trained };

    // model: what trainer.modelFor gave for the language being trained.
    VoiceTrainingSession(SpeakerTrainer& trainer, padlark::voice::Microphone& microphone, std::string model,
                         QObject* parent = nullptr);
    ~VoiceTrainingSession() override;

    Stage stage() const { return stage_; }
    int count() const { return static_cast<int>(prompts_.size()); }
    int current() const { return current_; }
    QString prompt() const;
    // "Prompt 3 of 26".
    QString position() const;
    bool hasTake(int index) const;
    int takes() const;
    // The level of the last buffer heard while recording, 0..1 as the meter shows it.
    double level() const { return level_; }
    // What the reader should know now: why a take was turned away, an error, or what is next.
    QString message() const { return message_; }
    bool messageIsProblem() const { return problem_; }
    double adaptFraction() const { return fraction_; }
    QString adaptStep() const { return step_; }
    bool cancelling() const { return stage_ == Stage::adapting && cancelled_.load(); }

    bool canRecord() const { return stage_ == Stage::reading && count() > 0; }
    bool canGoBack() const { return stage_ == Stage::reading && current_ > 0; }
    bool canGoNext() const { return stage_ == Stage::reading && current_ + 1 < count() && hasTake(current_); }
    bool canAdapt() const { return stage_ == Stage::reading && count() > 0 && takes() == count(); }

    // Starts recording the current prompt (a new take replaces the old one only once it passes).
    void record();
    // Ends the take and checks it: kept (and on to the next prompt without one), or turned away
    // with the reason in message().
    void stop();
    void back();
    void next();
    // Starts adaptation on a worker thread with every take.
    void adapt();
    // Asks a running adaptation to stop; it ends in reading with nothing stored.
    void cancel();

signals:
    // Anything but the level changed.
    void changed();
    void levelChanged();

private:
    void onMicrophoneAudio(padlark::voice::PcmView buffer, float level) override;
    void endTake(bool keep);
    void say(QString text, bool problem);
    void finishAdapt(const TrainingOutcome& outcome);
    void stopWorker();

    SpeakerTrainer& trainer_;
    padlark::voice::Microphone& microphone_;
    std::string model_;
    std::vector<std::string> prompts_;
    std::vector<std::optional<std::vector<std::int16_t>>> takes_;
    int current_ = 0;
    Stage stage_ = Stage::reading;
    QString message_;
    bool problem_ = false;

    // The take being recorded, at the microphone's rate.
    std::vector<float> capture_;
    int captureRate_ = 0;
    bool formatChanged_ = false;
    double level_ = 0;

    double fraction_ = 0;
    QString step_;
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace padlark::ui
