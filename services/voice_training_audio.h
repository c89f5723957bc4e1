// The audio side of voice training: a take recorded from the computer's microphone, at whatever
// rate the sound server delivers, becomes the 16 kHz 16-bit mono the recogniser's model was made
// for; and a take that cannot teach anything (silence, a clipped signal, a click of the button)
// is turned away with a reason the reader can act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace padlark::ui {

inline constexpr int kTrainingRate = 16000;

// Mono float samples (nominally -1..1) at `rate` Hz -> 16 kHz int16. Rates other than 16 kHz are
// resampled through a windowed-sinc low-pass, so a microphone at 44.1 or 48 kHz does not fold
// its upper band into the speech band. Samples beyond full scale are clipped. Nothing for a rate
// of zero or less.
std::vector<std::int16_t> toTrainingAudio(const float* samples, std::size_t count, int rate);

enum class TakeProblem { none, tooShort, silent, clipped, littleSpeech };

// Shortest take worth checking at all, and the longest a take may run before recording stops.
inline constexpr double kMinTakeSeconds = 0.5;
inline constexpr double kMaxTakeSeconds = 30.0;
// The loudest 20 ms of a take must reach this level (about -40 dBFS) or nothing was heard.
inline constexpr double kSilentRms = 0.01;
// More than this share of samples at full scale: the level was too high and the voice distorted.
inline constexpr double kClippedShare = 0.001;
// At least this much of the take must be speech (within 20 dB of its loudest part).
inline constexpr double kMinSpeechSeconds = 0.3;

// What is wrong with a 16 kHz take, checked in the order of the enumeration.
TakeProblem checkTake(const std::vector<std::int16_t>& audio16k);

}  // namespace padlark::ui
