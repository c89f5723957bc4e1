// Which frames of an utterance hold sound loud enough to be speech, judged by energy alone.
//
// The dictation search stretches its last word over whatever silence follows it, so the spans
// of its words overstate how much speech there was; counting only the loud frames inside them
// keeps "how much of the speech does a command cover" honest without a second search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace padlark::voice {

// The recogniser's frame: one every 10 ms at 16 kHz, each over a 25.6 ms window.
inline constexpr std::size_t kFrameShiftSamples = 160;
inline constexpr std::size_t kFrameWindowSamples = 410;

// A frame is speech when its energy is within kSpeechBelowPeakDb of the utterance's loud end and
// at least kSpeechAboveFloorDb above its quiet end. When the utterance has no such contrast (all
// speech, or all noise) `loud` comes back empty: every frame counts.
inline constexpr double kSpeechBelowPeakDb = 30;
inline constexpr double kSpeechAboveFloorDb = 9;
inline constexpr double kMinContrastDb = 12;

// Kept by a long-lived recogniser so that, once warm, marking an utterance allocates nothing.
class SpeechFrames {
public:
    // Marks the frames of 16 kHz samples.
    void mark(const std::int16_t* samples, std::size_t count);
    // One entry per frame, 1 for speech; empty when every frame counts.
    const std::vector<std::uint8_t>& loud() const { return loud_; }

private:
    std::vector<double> energy_;
    std::vector<double> sorted_;
    std::vector<std::uint8_t> loud_;
};

}  // namespace padlark::voice
