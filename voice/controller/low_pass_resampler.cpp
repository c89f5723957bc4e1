#include "voice/controller/low_pass_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace padlark::voice {

namespace {

// Zero crossings of the sinc on each side of the output instant: a steep edge just under the new
// Nyquist frequency.
constexpr double kZeroCrossings = 16;
// The pass band ends a little below the new Nyquist frequency, so the window's transition band
// lies under it rather than across it.
constexpr double kPassShare = 0.9;

double blackman(double x) {  // x in -1..1
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
}

}  // namespace

LowPassResampler::LowPassResampler(int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) return;
    const auto g = static_cast<std::uint64_t>(std::gcd(fromRate, toRate));
    from_ = static_cast<std::uint64_t>(fromRate) / g;
    to_ = static_cast<std::uint64_t>(toRate) / g;
    if (from_ == to_) return;
    const double step = static_cast<double>(fromRate) / toRate;  // input samples per output
    // Cut-off in cycles per input sample: the lower of the two Nyquist frequencies, a little under.
    const double cutoff = 0.5 * kPassShare * std::min(1.0, 1.0 / step);
    const double halfWidth = kZeroCrossings / (2 * cutoff);
    // Taps from j = floor(t) - before_ + 1 ... floor(t) + before_ for every phase of t.
    before_ = static_cast<int>(std::ceil(halfWidth));
    taps_ = 2 * before_;
    weights_.assign(static_cast<std::size_t>(to_) * static_cast<std::size_t>(taps_), 0.0f);
    for (std::uint64_t p = 0; p < to_; ++p) {
        const double frac = static_cast<double>(p) / static_cast<double>(to_);
        for (int i = 0; i < taps_; ++i) {
            const double x = static_cast<double>(i - before_ + 1) - frac;  // input - output position
            if (std::abs(x) > halfWidth) continue;
            const double arg = 2 * cutoff * x;
            const double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            weights_[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps_) + static_cast<std::size_t>(i)] =
                static_cast<float>(sinc * blackman(x / halfWidth));
        }
    }
}

void LowPassResampler::reset() {
    held_.clear();
    heldStart_ = 0;
    inputs_ = 0;
    next_ = 0;
}

float LowPassResampler::output(std::uint64_t k, bool atEnd) const {
    const std::uint64_t n = k * from_;
    const std::uint64_t base = n / to_;
    const std::uint64_t phase = n % to_;
    const float* w = weights_.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(taps_);
    // Input j = base - before_ + 1 + i; only samples that exist count (the recording's ends).
    const auto first = static_cast<std::int64_t>(base) - before_ + 1;
    double sum = 0, weights = 0;
    for (int i = 0; i < taps_; ++i) {
        const std::int64_t j = first + i;
        if (j < 0) continue;
        if (atEnd && static_cast<std::uint64_t>(j) >= inputs_) break;
        const float x = held_[static_cast<std::size_t>(static_cast<std::uint64_t>(j) - heldStart_)];
        sum += static_cast<double>(w[i]) * x;
        weights += w[i];
    }
    // Dividing by the kernel's own sum keeps a steady level steady, also at the ends where part
    // of the kernel falls outside the recording.
    return weights != 0 ? static_cast<float>(sum / weights) : 0.0f;
}

void LowPassResampler::push(const float* samples, std::size_t count, std::vector<float>& out) {
    if (!valid() || !samples || count == 0) return;
    if (from_ == to_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    held_.insert(held_.end(), samples, samples + count);
    inputs_ += count;
    // Output k needs inputs up to floor(k * from / to) + before_.
    for (;; ++next_) {
        const std::uint64_t last = next_ * from_ / to_ + static_cast<std::uint64_t>(before_);
        if (last >= inputs_) break;
        out.push_back(output(next_, false));
    }
    // Keep only what the next output still needs.
    const std::uint64_t base = next_ * from_ / to_;
    const std::uint64_t keepFrom = base + 1 > static_cast<std::uint64_t>(before_) ? base + 1 - static_cast<std::uint64_t>(before_) : 0;
    if (keepFrom > heldStart_) {
        const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(keepFrom - heldStart_, held_.size()));
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
        heldStart_ += drop;
    }
}

void LowPassResampler::finish(std::vector<float>& out) {
    if (valid() && from_ != to_) {
        // Outputs whose position lies within the input: floor(inputs * to / from) of them.
        const std::uint64_t total = inputs_ * to_ / from_;
        for (; next_ < total; ++next_) out.push_back(output(next_, true));
    }
    reset();
}

std::vector<std::int16_t> resampleTo16Bit(const float* samples, std::size_t count, int rate, int toRate) {
    std::vector<std::int16_t> out;
    if (rate <= 0 || toRate <= 0 || samples == nullptr || count == 0) return out;
    std::vector<float> resampled;
    resampled.reserve(static_cast<std::size_t>(static_cast<double>(count) * toRate / rate) + 1);
    LowPassResampler r(rate, toRate);
    r.push(samples, count, resampled);
    r.finish(resampled);
    out.reserve(resampled.size());
    for (const float v : resampled)
        out.push_back(static_cast<std::int16_t>(std::lrint(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0)));
    return out;
}

}  // namespace padlark::voice
