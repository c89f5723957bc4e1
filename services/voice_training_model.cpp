/*
 * Runs one voice-training session. record() starts the microphone, whose buffers arrive in
 * onMicrophoneAudio and collect in capture_; stop() or the length limit calls endTake, which
 * converts and checks the take, keeps it and moves to the next prompt without one, or states why
 * it was turned away. adapt() copies every take and runs the trainer on a worker thread; its
 * progress and outcome are queued back to this object's thread, where finishAdapt joins the thread
 * and sets the stage. Every user-facing text goes through say(), and changed() follows each state
 * change.
 */
#include "services/voice_training_model.h"

#include <QMetaObject>

#include <algorithm>

namespace padlark::ui {

namespace {

// TakeProblem::none yields empty text; endTake calls this only with a real problem.
QString takeProblemText(TakeProblem problem) {
    switch (problem) {
    case TakeProblem::tooShort:
        return QStringLiteral("That was too short. Press Record, read the whole sentence, then press Stop.");
    case TakeProblem::silent:
        return QStringLiteral("Nothing was heard. Check that the microphone is connected and not muted, then "
                              "record again.");
    case TakeProblem::clipped:
        return QStringLiteral("The recording was too loud and got distorted. Move a little away from the "
                              "microphone or turn its input level down, then record again.");
    case TakeProblem::littleSpeech:
        return QStringLiteral("Hardly any speech was heard. Read the whole sentence clearly, then press Stop.");
    case TakeProblem::none:
        break;
    }
    return {};
}

// A microphone that cannot start, in words that say what to do. The sound library's own words
// for a missing sound server ("Connection refused") mean nothing to most people.
QString microphoneProblemText(const std::string& error) {
    // Only exact error strings are translated; any other error is shown after a prefix.
    if (error == "Connection refused" || error == "Connection terminated")
        return QStringLiteral(
            "No sound server is running, so no microphone can be heard. Start PipeWire or PulseAudio (logging "
            "out and in again usually does it, or run “systemctl --user start pipewire-pulse”), then press "
            "Record again.");
    if (error == "Access denied")
        return QStringLiteral("The sound server refused to share the microphone. Check the privacy settings of "
                              "your desktop, then press Record again.");
    return QStringLiteral("The microphone could not start: ") + QString::fromStdString(error);
}

}  // namespace

VoiceTrainingSession::VoiceTrainingSession(SpeakerTrainer& trainer, padlark::voice::Microphone& microphone,
                                           std::string model, QObject* parent)
    : QObject(parent), trainer_(trainer), microphone_(microphone), model_(std::move(model)),
      prompts_(trainer.prompts()), takes_(prompts_.size()) {
    // With no prompts, count() is zero and every can... test is false.
    if (prompts_.empty()) say(QStringLiteral("There is nothing to read for this language."), true);
}

VoiceTrainingSession::~VoiceTrainingSession() {
    // The worker is cancelled and joined so it never runs on after the members it uses are
    // destroyed.
    if (stage_ == Stage::recording) microphone_.stop();
    stopWorker();
}

QString VoiceTrainingSession::prompt() const {
    if (prompts_.empty()) return {};
    // current_ stays within 0..count()-1: back and next are guarded and endTake picks an index
    // modulo count().
    return QString::fromStdString(prompts_[static_cast<std::size_t>(current_)]);
}

QString VoiceTrainingSession::position() const {
    if (prompts_.empty()) return {};
    return QStringLiteral("Prompt %1 of %2").arg(current_ + 1).arg(count());
}

bool VoiceTrainingSession::hasTake(int index) const {
    return index >= 0 && index < count() && takes_[static_cast<std::size_t>(index)].has_value();
}

int VoiceTrainingSession::takes() const {
    return static_cast<int>(std::count_if(takes_.begin(), takes_.end(), [](const auto& t) { return t.has_value(); }));
}

void VoiceTrainingSession::say(QString text, bool problem) {
    message_ = std::move(text);
    problem_ = problem;
}

void VoiceTrainingSession::record() {
    if (!canRecord()) return;
    // A captureRate_ of 0 means the rate is not known yet; the first buffer sets it.
    capture_.clear();
    captureRate_ = 0;
    formatChanged_ = false;
    level_ = 0;
    std::string error;
    // On failure the stage stays reading, so Record can be pressed again.
    if (!microphone_.start(*this, &error)) {
        say(microphoneProblemText(error), true);
        emit changed();
        return;
    }
    stage_ = Stage::recording;
    say(QStringLiteral("Recording… Read the sentence, then press Stop."), false);
    emit changed();
    emit levelChanged();
}

void VoiceTrainingSession::onMicrophoneAudio(padlark::voice::PcmView buffer, float level) {
    // Buffers arriving after stop, or empty ones, are ignored.
    if (stage_ != Stage::recording || !buffer.samples || buffer.frames <= 0) return;
    if (captureRate_ == 0) captureRate_ = buffer.sample_rate;
    // A rate change is only flagged; endTake then turns the whole take away.
    if (buffer.sample_rate != captureRate_) formatChanged_ = true;
    capture_.insert(capture_.end(), buffer.samples, buffer.samples + buffer.frames);
    // The same scale as the voice indicator's bars: ordinary speech fills most of the meter.
    level_ = std::min(1.0, static_cast<double>(level) * 9.0);
    emit levelChanged();
    // At 48000 Hz this stops at 30 × 48000 = 1,440,000 samples, and the take is checked as after
    // Stop.
    if (captureRate_ > 0 && static_cast<double>(capture_.size()) >= kMaxTakeSeconds * captureRate_) stop();
}

void VoiceTrainingSession::stop() {
    if (stage_ != Stage::recording) return;
    endTake(true);
}

void VoiceTrainingSession::endTake(bool keep) {
    microphone_.stop();
    stage_ = Stage::reading;
    level_ = 0;
    std::vector<float> captured;
    // The swap leaves capture_ empty; the recorded samples are released when this method returns.
    captured.swap(capture_);
    if (keep) {
        if (formatChanged_) {
            say(QStringLiteral("The microphone changed its format while recording. Record the sentence again."),
                true);
        } else {
            std::vector<std::int16_t> audio = toTrainingAudio(captured.data(), captured.size(), captureRate_);
            const TakeProblem problem = checkTake(audio);
            if (problem != TakeProblem::none) {
                // A take kept earlier for this prompt stays.
                say(takeProblemText(problem), true);
            } else {
                takes_[static_cast<std::size_t>(current_)] = std::move(audio);
                // On to the next prompt still to be read, after this one first, then from the top.
                int nextMissing = -1;
                // Example: count 4, current 1, takes at 0 and 1: step 1 checks 2, which has none,
                // so current_ becomes 2. When every prompt has a take, nextMissing stays -1 and
                // current_ is unchanged.
                for (int step = 1; step <= count() && nextMissing < 0; ++step) {
                    const int i = (current_ + step) % count();
                    if (!hasTake(i)) nextMissing = i;
                }
                if (nextMissing >= 0) {
                    current_ = nextMissing;
                    say(QStringLiteral("Recorded."), false);
                } else {
                    say(QStringLiteral("Every prompt is recorded. Press Train to tune Padlark to your voice."), false);
                }
            }
        }
    }
    emit changed();
    emit levelChanged();
}

void VoiceTrainingSession::back() {
    if (!canGoBack()) return;
    --current_;
    say({}, false);
    emit changed();
}

// canGoNext needs a take on the current prompt, so no unrecorded prompt can be skipped.
void VoiceTrainingSession::next() {
    if (!canGoNext()) return;
    ++current_;
    say({}, false);
    emit changed();
}

void VoiceTrainingSession::adapt() {
    if (!canAdapt()) return;
    std::vector<TrainingTake> takes;
    takes.reserve(prompts_.size());
    // canAdapt has ensured every slot holds a take, so the dereference is valid; the worker gets
    // its own copy, independent of takes_.
    for (std::size_t i = 0; i < prompts_.size(); ++i) takes.push_back({prompts_[i], *takes_[i]});
    stage_ = Stage::adapting;
    cancelled_ = false;
    fraction_ = 0;
    step_ = QStringLiteral("Starting");
    say({}, false);
    emit changed();
    // The thread is joined either in finishAdapt or in stopWorker from the destructor.
    worker_ = std::thread([this, takes = std::move(takes)] {
        const auto progress = [this](double fraction, const std::string& step) {
            QMetaObject::invokeMethod(
                this,
                [this, fraction, text = QString::fromStdString(step)] {
                    // A progress update that is handled once the stage has left adapting is
                    // dropped, so it cannot overwrite fraction_ or step_.
                    if (stage_ != Stage::adapting) return;
                    fraction_ = std::clamp(fraction, 0.0, 1.0);
                    step_ = text;
                    emit changed();
                },
                Qt::QueuedConnection);
        };
        // The trainer reads cancelled_ directly, so cancel() on the main thread reaches it while
        // it runs.
        TrainingOutcome outcome = trainer_.train(model_, takes, progress, cancelled_);
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { finishAdapt(outcome); }, Qt::QueuedConnection);
    });
}

void VoiceTrainingSession::cancel() {
    // A second cancel while one is pending changes nothing.
    if (stage_ != Stage::adapting || cancelled_) return;
    cancelled_ = true;
    step_ = QStringLiteral("Cancelling…");
    emit changed();
}

void VoiceTrainingSession::finishAdapt(const TrainingOutcome& outcome) {
    // The worker queues this call as its last act, so the join returns promptly.
    if (worker_.joinable()) worker_.join();
    if (stage_ != Stage::adapting) return;
    if (outcome.ok) {
        // Stored even if a cancel came too late to stop it: the recogniser must hear of it.
        stage_ = Stage::trained;
        fraction_ = 1;
        step_.clear();
        trainer_.trainingChanged(model_);
        say(QStringLiteral("Padlark is now trained for your voice. It is used from the next thing you say."), false);
    } else {
        stage_ = Stage::reading;
        fraction_ = 0;
        step_.clear();
        if (cancelled_)
            say(QStringLiteral("Training cancelled. Nothing was changed."), false);
        else
            say(QStringLiteral("Training failed: ") +
                    QString::fromStdString(outcome.error.empty() ? std::string("unknown error") : outcome.error),
                true);
    }
    // Cleared so cancelling() is false and the next adaptation starts uncancelled.
    cancelled_ = false;
    emit changed();
}

void VoiceTrainingSession::stopWorker() {
    if (!worker_.joinable()) return;
    // The trainer returns soon once cancelled, so the join does not block for a full training run.
    cancelled_ = true;
    worker_.join();
}

}  // namespace padlark::ui
