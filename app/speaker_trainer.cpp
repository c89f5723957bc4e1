/*
 * Adapts the pocketsphinx speaker-training functions to the Voice page's SpeakerTrainer interface
 * and converts between its types and the voice module's. sharedVoiceTraining supplies the
 * process-wide trainer together with a PulseAudio microphone.
 */
#include "app/speaker_trainer.h"

#include "platform/platform.h"
#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/pocketsphinx/speaker_training.h"
#include "voice/pocketsphinx/speech_model_lifetime.h"
#include "voice/pulse/pulse_microphone.h"

namespace padlark::app {

// Looks the locale up under the model root and returns the id of the model found, or an empty
// string when none is installed.
std::string PocketsphinxSpeakerTrainer::modelFor(const std::string& locale) {
    const auto model = voice::findModel(voice::kPocketsphinxModelRoot, locale);
    return model ? model->id : std::string();
}

// Copies only the text of each training prompt, keeping the voice module's order.
std::vector<std::string> PocketsphinxSpeakerTrainer::prompts() {
    std::vector<std::string> texts;
    for (const voice::TrainingPrompt& p : voice::trainingPrompts()) texts.push_back(p.text);
    return texts;
}

bool PocketsphinxSpeakerTrainer::hasTraining(const std::string& model) { return voice::hasSpeakerTraining(model); }

bool PocketsphinxSpeakerTrainer::resetTraining(const std::string& model, std::string* error) {
    return voice::resetSpeakerTraining(model, error);
}

padlark::ui::TrainingOutcome PocketsphinxSpeakerTrainer::train(const std::string& model,
                                                               const std::vector<padlark::ui::TrainingTake>& takes,
                                                               const padlark::ui::TrainingProgressFn& progress,
                                                               const std::atomic<bool>& cancelled) {
    // A model id names its own model (findModel falls back only for other English locales).
    const auto found = voice::findModel(voice::kPocketsphinxModelRoot, model);
    // A missing model, or one found only by fallback, ends training with this message instead of
    // adapting a different model.
    if (!found || found->id != model) return {false, "the speech model \"" + model + "\" is not installed"};
    std::vector<voice::TrainingRecording> recordings;
    recordings.reserve(takes.size());
    // Each take becomes a recording of its prompt text and 16 kHz audio, in the same order.
    for (const padlark::ui::TrainingTake& t : takes) recordings.push_back({t.text, t.audio16k});
    const voice::TrainingResult result = voice::trainSpeaker(
        *found, recordings,
        [&](const voice::TrainingProgress& p) {
            // The progress callback may be empty; the cancel flag is passed straight through to
            // trainSpeaker.
            if (progress) progress(p.fraction, p.step);
        },
        cancelled);
    return {result.ok, result.error};
}

void PocketsphinxSpeakerTrainer::trainingChanged(const std::string&) { voice::speakerTrainingChanged(); }

padlark::ui::VoiceTrainingServices sharedVoiceTraining() {
    // Never destroyed, like the voice controller's own backends: the microphone's thread may
    // still hold posted work while the application exits.
    static auto* trainer = new PocketsphinxSpeakerTrainer;
    // These are function-local statics, so both are created on the first call and every later call
    // returns the same pair; the microphone is built on the current platform's queue.
    static auto* microphone = new voice::PulseMicrophone(*platform::current().queue);
    return padlark::ui::VoiceTrainingServices{trainer, microphone};
}

}  // namespace padlark::app
