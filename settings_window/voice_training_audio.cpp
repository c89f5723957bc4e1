#include "settings_window/voice_training_audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace padlark::ui {

namespace {

std::int16_t toSample(double v) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Zero crossings of the sinc on each side of the output instant: enough for a steep edge just
// under the new Nyquist frequency without costing much on takes of a few seconds.
constexpr double kZeroCrossings = 16;
// The pass band ends a little below the new Nyquist frequency, so the window's transition band
// lies under it rather than across it.
constexpr double kPassShare = 0.9;

double blackman(double x) {  // x in -1..1
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
}

}  // namespace

std::vector<std::int16_t> toTrainingAudio(const float* samples, std::size_t count, int rate) {
    std::vector<std::int16_t> out;
    if (rate <= 0 || samples == nullptr || count == 0) return out;
    if (rate == kTrainingRate) {
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(toSample(samples[i]));
        return out;
    }
    const double step = static_cast<double>(rate) / kTrainingRate;  // input samples per output sample
    // Cut-off in cycles per input sample: the lower of the two Nyquist frequencies, a little under.
    const double cutoff = 0.5 * kPassShare * std::min(1.0, 1.0 / step);
    const double halfWidth = kZeroCrossings / (2 * cutoff);
    const auto outCount = static_cast<std::size_t>(std::floor(static_cast<double>(count) / step));
    out.reserve(outCount);
    const auto last = static_cast<long>(count) - 1;
    for (std::size_t k = 0; k < outCount; ++k) {
        const double t = static_cast<double>(k) * step;
        const long from = std::max(0L, static_cast<long>(std::ceil(t - halfWidth)));
        const long to = std::min(last, static_cast<long>(std::floor(t + halfWidth)));
        double sum = 0, weights = 0;
        for (long j = from; j <= to; ++j) {
            const double x = static_cast<double>(j) - t;
            const double arg = 2 * cutoff * x;
            const double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double w = sinc * blackman(x / halfWidth);
            sum += w * samples[j];
            weights += w;
        }
        // Dividing by the kernel's own sum keeps a steady level steady, also at the take's ends
        // where part of the kernel falls outside it.
        out.push_back(toSample(weights != 0 ? sum / weights : 0.0));
    }
    return out;
}

TakeProblem checkTake(const std::vector<std::int16_t>& audio) {
    if (static_cast<double>(audio.size()) < kMinTakeSeconds * kTrainingRate) return TakeProblem::tooShort;

    constexpr std::size_t kWindow = kTrainingRate / 50;  // 20 ms
    std::vector<double> rms;
    rms.reserve(audio.size() / kWindow + 1);
    std::size_t atFullScale = 0;
    for (std::size_t start = 0; start < audio.size(); start += kWindow) {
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
    const double speechFloor = std::max(kSilentRms, loudest * 0.1);
    const auto speechWindows = std::count_if(rms.begin(), rms.end(), [&](double r) { return r >= speechFloor; });
    if (static_cast<double>(speechWindows) * kWindow < kMinSpeechSeconds * kTrainingRate)
        return TakeProblem::littleSpeech;
    return TakeProblem::none;
}

}  // namespace padlark::ui
