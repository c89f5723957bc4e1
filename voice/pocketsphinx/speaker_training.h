// Adapting the acoustic model to the user's voice ("Train your voice"): the user reads a short
// list of prompts; the recordings give a linear transform of the model's Gaussian means (maximum
// likelihood linear regression, one class for all of them), estimated by the training tools of
// Debian's sphinxtrain and stored with the user's data. The recogniser applies it to every model
// it loads from then on (see PocketsphinxSpeechService::speakerTrainingChanged).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "voice/pocketsphinx/pocketsphinx_model.h"

namespace padlark::voice {

struct TrainingPrompt {
    std::string text;  // what the user reads aloud
};

// About 20 sentences, then the command words.
const std::vector<TrainingPrompt>& trainingPrompts();

struct TrainingRecording {
    std::string text;                    // what was read
    std::vector<std::int16_t> audio16k;  // 16 kHz mono
};

struct TrainingProgress {
    double fraction = 0;  // 0..1
    std::string step;     // a short name of the step, for the user
};

struct TrainingResult {
    bool ok = false;
    std::string error;
};

// Where the tools are; installed() names Debian's.
struct SpeakerTrainingTools {
    std::string bw;
    std::string mllrSolve;
    std::string mdefConvert;  // binary to text model definition
    static SpeakerTrainingTools installed();
};

// Blocking; call from a worker thread. Checks `cancelled` between steps and while a tool runs.
// On success the transform for the model is replaced; on any failure an earlier one is left as it
// was. Work files live in a temporary folder that is removed afterwards.
TrainingResult trainSpeaker(const PocketsphinxModel& model, const std::vector<TrainingRecording>& recordings,
                            const std::function<void(const TrainingProgress&)>& progress,
                            const std::atomic<bool>& cancelled);
TrainingResult trainSpeaker(const PocketsphinxModel& model, const std::vector<TrainingRecording>& recordings,
                            const std::function<void(const TrainingProgress&)>& progress,
                            const std::atomic<bool>& cancelled, const SpeakerTrainingTools& tools);

// $XDG_DATA_HOME (or ~/.local/share)/padlark/voice/<model id>/speaker-transform; "" for a model
// id that is not a plain name.
std::string speakerTransformPath(const std::string& modelId);
bool hasSpeakerTraining(const std::string& modelId);
// Removes the transform (nothing to remove is fine); false with the reason.
bool resetSpeakerTraining(const std::string& modelId, std::string* error);

// The words of a prompt as the dictionary spells them: lower case, without punctuation.
std::vector<std::string> promptWords(const std::string& text);
// The prompt as the training tools follow it: its words, with a pause ("<sil>") after each
// punctuation mark inside it.
std::string trainingTranscript(const std::string& text);

}  // namespace padlark::voice
