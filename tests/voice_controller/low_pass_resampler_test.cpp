// The microphone's audio reaches the recogniser at 16 kHz through a low-pass filter: speech
// keeps its level, nothing above 8 kHz folds into the speech band, and buffers of any size give
// the same samples as the whole recording.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "voice/controller/low_pass_resampler.h"

namespace padlark::testing {
namespace {

std::vector<float> tone(int rate, double seconds, double hz, double amplitude) {
    std::vector<float> out(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// Amplitude of one frequency over the middle half of 16 kHz samples.
double amplitudeAt(const std::vector<float>& s, double hz) {
    const std::size_t from = s.size() / 4, to = s.size() * 3 / 4;
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / 16000;
        re += s[i] * std::cos(phase);
        im += s[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

double rms(const std::vector<float>& s) {
    const std::size_t from = s.size() / 4, to = s.size() * 3 / 4;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<float> resampleAll(const std::vector<float>& in, int rate, std::size_t buffer) {
    voice::LowPassResampler r(rate, 16000);
    std::vector<float> out;
    for (std::size_t at = 0; at < in.size(); at += buffer)
        r.push(in.data() + at, std::min(buffer, in.size() - at), out);
    r.finish(out);
    return out;
}

TEST(LowPassResampler, KeepsSpeechAndDropsEverythingAbove8kHz) {
    struct Case {
        int rate;
        double hz;   // a tone at this frequency, amplitude 0.5, one second
        bool kept;   // speech band: kept at its level; above 8 kHz: gone, also where it would fold
    };
    const Case cases[] = {
        {48000, 1000, true},   {44100, 1000, true},   {48000, 5000, true},   {44100, 5000, true},
        {8000, 1000, true},    {22050, 3000, true},
        {48000, 8800, false},  {44100, 8800, false},  {48000, 12000, false}, {44100, 12000, false},
        {48000, 15000, false}, {44100, 15500, false}, {48000, 20000, false}, {44100, 21000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz input, " << c.hz << " Hz tone");
        const std::vector<float> out = resampleAll(tone(c.rate, 1.0, c.hz, 0.5), c.rate, 1024);
        EXPECT_NEAR(static_cast<double>(out.size()), 16000, 1);
        if (c.kept) {
            EXPECT_NEAR(amplitudeAt(out, c.hz), 0.5, 0.01);
        } else {
            // Taken sample by sample, the tone would land at its mirror image below 8 kHz.
            const double folded = std::abs(16000 * std::round(c.hz / 16000) - c.hz);
            EXPECT_LT(amplitudeAt(out, folded), 0.003) << "folded to " << folded << " Hz";
            EXPECT_LT(rms(out), 0.003);
        }
    }
}

TEST(LowPassResampler, BuffersOfAnySizeGiveTheSameSamples) {
    std::vector<float> speechLike = tone(44100, 0.5, 440, 0.3);
    const std::vector<float> high = tone(44100, 0.5, 11000, 0.3);
    for (std::size_t i = 0; i < speechLike.size(); ++i) speechLike[i] += high[i];
    for (const int rate : {44100, 48000, 8000}) {
        const std::vector<float> whole = resampleAll(speechLike, rate, speechLike.size());
        for (const std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{441}, std::size_t{1024}}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz in buffers of " << buffer);
            const std::vector<float> pieces = resampleAll(speechLike, rate, buffer);
            ASSERT_EQ(pieces.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(pieces[i], whole[i]) << "sample " << i;
        }
    }
}

TEST(LowPassResampler, SameRatePassesThroughAndNoRateGivesNothing) {
    const std::vector<float> in = {0.0f, 0.25f, -0.5f, 1.0f};
    EXPECT_EQ(resampleAll(in, 16000, 3), in);
    voice::LowPassResampler none(0, 16000);
    std::vector<float> out;
    none.push(in.data(), in.size(), out);
    none.finish(out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(voice::resampleTo16Bit(in.data(), in.size(), -48000, 16000).empty());
}

}  // namespace
}  // namespace padlark::testing
