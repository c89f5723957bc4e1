#include "voice/pocketsphinx/speech_frames.h"

#include <algorithm>
#include <cmath>

namespace padlark::voice {

namespace {

// The energy below which `share` of the frames lie (sorts a copy in `scratch`).
double percentile(const std::vector<double>& energy, std::vector<double>& scratch, double share) {
    scratch.assign(energy.begin(), energy.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(scratch.size() - 1));
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(at), scratch.end());
    return scratch[at];
}

}  // namespace

void SpeechFrames::mark(const std::int16_t* samples, std::size_t count) {
    std::vector<double>& energy = energy_;
    std::vector<std::uint8_t>& loud = loud_;
    energy.clear();
    loud.clear();
    if (!samples || count == 0) return;
    for (std::size_t start = 0; start < count; start += kFrameShiftSamples) {
        const std::size_t end = std::min(count, start + kFrameWindowSamples);
        double sum = 0;
        for (std::size_t i = start; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        energy.push_back(10.0 * std::log10(sum / static_cast<double>(end - start) + 1.0));
    }
    // Percentiles rather than extremes: a click is not the loud end, one dropout not the quiet.
    const double floor = percentile(energy, sorted_, 0.10);
    const double peak = percentile(energy, sorted_, 0.97);
    if (peak - floor < kMinContrastDb) return;
    const double threshold = std::max(floor + kSpeechAboveFloorDb, peak - kSpeechBelowPeakDb);
    loud.reserve(energy.size());
    for (const double e : energy) loud.push_back(e >= threshold ? 1 : 0);
}

}  // namespace padlark::voice
