/*
 * Converts captured microphone audio to the recogniser's 16 kHz format and judges whether a take
 * can be used. checkTake measures each 20 ms window's RMS while counting near-full-scale samples,
 * then tests length, silence, clipping and amount of speech in that order and returns the first
 * problem found.
 */
#include "services/voice_training_audio.h"

#include <algorithm>
#include <cmath>

#include "voice/controller/low_pass_resampler.h"

namespace padlark::ui {

std::vector<std::int16_t> toTrainingAudio(const float* samples, std::size_t count, int rate) {
    // The same filter the recogniser hears the microphone through.
    return voice::resampleTo16Bit(samples, count, rate, kTrainingRate);
}

TakeProblem checkTake(const std::vector<std::int16_t>& audio) {
    // 0.5 s × 16000 = 8000 samples; this also keeps rms non-empty for max_element below.
    if (static_cast<double>(audio.size()) < kMinTakeSeconds * kTrainingRate) return TakeProblem::tooShort;

    // 16000 / 50 = 320 samples.
    constexpr std::size_t kWindow = kTrainingRate / 50;  // 20 ms
    std::vector<double> rms;
    rms.reserve(audio.size() / kWindow + 1);
    std::size_t atFullScale = 0;
    for (std::size_t start = 0; start < audio.size(); start += kWindow) {
        // The last window may be shorter; its mean divides by its own length.
        const std::size_t end = std::min(audio.size(), start + kWindow);
        double sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            const double v = audio[i] / 32768.0;
            sum += v * v;
            if (audio[i] >= 32700 || audio[i] <= -32700) ++atFullScale;
        }
        rms.push_back(std::sqrt(sum / static_cast<double>(end - start)));
    }
    const double loudest = *std::max_element(rms.begin(), rms.end());
    if (loudest < kSilentRms) return TakeProblem::silent;
    if (static_cast<double>(atFullScale) > kClippedShare * static_cast<double>(audio.size()))
        return TakeProblem::clipped;
    // Ten percent of the loudest RMS is 20 dB below it, never under the silence level.
    const double speechFloor = std::max(kSilentRms, loudest * 0.1);
    const auto speechWindows = std::count_if(rms.begin(), rms.end(), [&](double r) { return r >= speechFloor; });
    // 0.3 s × 16000 = 4800 samples, so at least 15 speech windows of 320.
    if (static_cast<double>(speechWindows) * kWindow < kMinSpeechSeconds * kTrainingRate)
        return TakeProblem::littleSpeech;
    return TakeProblem::none;
}

}  // namespace padlark::ui
