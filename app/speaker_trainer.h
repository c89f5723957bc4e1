// "Train your voice" on the embedded recogniser: the Voice page's trainer backed by the speaker
// training of voice/pocketsphinx (the model for a language, the prompts, adapting, resetting) and
// the running recogniser told when the adaptation changed.
#pragma once

#include "services/voice_training_trainer.h"

namespace padlark::app {

class PocketsphinxSpeakerTrainer final : public padlark::ui::SpeakerTrainer {
public:
    std::string modelFor(const std::string& locale) override;
    std::vector<std::string> prompts() override;
    bool hasTraining(const std::string& model) override;
    bool resetTraining(const std::string& model, std::string* error) override;
    padlark::ui::TrainingOutcome train(const std::string& model, const std::vector<padlark::ui::TrainingTake>& takes,
                                       const padlark::ui::TrainingProgressFn& progress,
                                       const std::atomic<bool>& cancelled) override;
    void trainingChanged(const std::string& model) override;
};

// The application's trainer and a microphone of its own for recording the prompts; both live as
// long as the process.
padlark::ui::VoiceTrainingServices sharedVoiceTraining();

}  // namespace padlark::app
