/*
 * Sets up the recogniser's speaker adaptation for the voice evaluation. useDataFolder points
 * XDG_DATA_HOME at a chosen folder, so that data the recogniser keeps under the user data location
 * is read and written there. trainOnVoice synthesises every training prompt in the given voice,
 * converts each to 16-bit samples, and trains the speaker on the whole set. Call useDataFolder
 * first, so that training writes into the evaluation's folder.
 */
#include "bench/voice_eval/voice_eval_training.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/voice_e2e/speech_fixture.h"
#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/pocketsphinx/speaker_training.h"

namespace padlark::bench {

void useDataFolder(const std::filesystem::path& folder) {
    // A failure to create the folder goes into ec and is ignored; XDG_DATA_HOME is set either way.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::setenv("XDG_DATA_HOME", std::filesystem::absolute(folder).c_str(), 1);
}

bool trainOnVoice(const std::string& voice, std::string* error) {
    const auto model = voice::findModel(voice::kPocketsphinxModelRoot, "en-US");
    if (!model) {
        *error = "no en-US model";
        // error must be non-null: every failure path writes through it.
        return false;
    }
    std::vector<voice::TrainingRecording> recordings;
    for (const voice::TrainingPrompt& p : voice::trainingPrompts()) {
        std::vector<float> pcm;
        // The first prompt that fails to synthesise stops training; speak has already filled
        // error.
        if (!testing::speak(p.text, voice, &pcm, error)) return false;
        voice::TrainingRecording r{p.text, {}};
        // Each sample is clamped to [-1, 1], scaled by 32767 and rounded: 0.5 becomes 16384
        // (16383.5 rounds to even), and 1.3 clamps to 32767.
        for (const float v : pcm)
            r.audio16k.push_back(static_cast<std::int16_t>(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f)));
        recordings.push_back(std::move(r));
    }
    // A cancel flag that is never set, so training always runs to its end.
    const std::atomic<bool> never{false};
    const voice::TrainingResult result = voice::trainSpeaker(*model, recordings, nullptr, never);
    if (!result.ok) *error = result.error;
    return result.ok;
}

}  // namespace padlark::bench
