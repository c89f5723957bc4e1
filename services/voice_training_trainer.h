// What voice training asks of the recogniser: which model a language is heard with, the
// sentences to read, whether the user's voice is already trained for it, adapting the model to
// recorded takes, and forgetting that adaptation again. The application backs it with the
// embedded recogniser; tests with a stand-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace padlark::voice {
class Microphone;
}

namespace padlark::ui {

// One prompt as read aloud: its text and the take, 16 kHz mono.
struct TrainingTake {
    std::string text;
    std::vector<std::int16_t> audio16k;
};

struct TrainingOutcome {
    bool ok = false;
    std::string error;  // when !ok: what went wrong, in words for the user
};

// progress: the share done (0..1) and the name of the step running now.
using TrainingProgressFn = std::function<void(double fraction, const std::string& step)>;

class SpeakerTrainer {
public:
    virtual ~SpeakerTrainer() = default;
    // The model a language is recognised with, when training can adapt it; "" when the
    // recogniser in use offers no training for that language.
    virtual std::string modelFor(const std::string& locale) = 0;
    // The texts the user reads, in order.
    virtual std::vector<std::string> prompts() = 0;
    virtual bool hasTraining(const std::string& model) = 0;
    // Removes the model's adaptation; false with the reason in *error when it could not.
    virtual bool resetTraining(const std::string& model, std::string* error) = 0;
    // Runs on a worker thread and blocks until done. Calls progress from that thread. Once
    // `cancelled` turns true it returns soon, having stored nothing; it stores its result in one
    // atomic step only when it succeeds.
    virtual TrainingOutcome train(const std::string& model, const std::vector<TrainingTake>& takes,
                                  const TrainingProgressFn& progress, const std::atomic<bool>& cancelled) = 0;
    // Main thread, after training was stored or removed: the running recogniser uses the new
    // state from its next utterance.
    virtual void trainingChanged(const std::string& model) = 0;
};

// What the Voice page needs to offer training; both are the application's and outlive the page.
struct VoiceTrainingServices {
    SpeakerTrainer* trainer = nullptr;
    padlark::voice::Microphone* microphone = nullptr;
};

}  // namespace padlark::ui
