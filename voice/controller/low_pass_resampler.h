// Mono audio from one sample rate to another through a windowed-sinc low-pass filter, so a
// microphone at 44.1 or 48 kHz does not fold its band above the new Nyquist frequency into the
// speech band, as sample-by-sample interpolation does. Audio may arrive in buffers of any size:
// the filter keeps the few input samples later outputs still need, and the output is the same as
// for the whole recording at once.
//
//   LowPassResampler r(48000, 16000);
//   r.push(buffer, frames, out);   // as audio arrives; appends what is ready to `out`
//   r.finish(out);                 // end of audio: the last outputs
//
// The kernel's weights are worked out once per rate pair (one set per distinct position of an
// output between two inputs), so each buffer costs multiplications only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace padlark::voice {

class LowPassResampler {
public:
    // Rates in Hz; a rate of zero or less makes a resampler that outputs nothing.
    LowPassResampler(int fromRate, int toRate);

    // Appends the outputs that the input so far determines (samples nominally -1..1).
    void push(const float* samples, std::size_t count, std::vector<float>& out);
    // No more input: appends the outputs up to the end of the input, their kernels cut at the
    // end. The resampler then starts over.
    void finish(std::vector<float>& out);
    // Forgets all input (a new recording).
    void reset();

    bool valid() const { return from_ > 0 && to_ > 0; }

private:
    // The output at input position k * from_ / to_, over the input samples held.
    float output(std::uint64_t k, bool atEnd) const;

    std::uint64_t from_ = 0;  // rates divided by their greatest common divisor
    std::uint64_t to_ = 0;
    int taps_ = 0;             // weights per phase
    int before_ = 0;           // of them, input samples before the output's position
    std::vector<float> weights_;  // to_ phases of taps_ weights
    std::vector<float> held_;     // input from sample heldStart_ on
    std::uint64_t heldStart_ = 0;
    std::uint64_t inputs_ = 0;    // input samples pushed
    std::uint64_t next_ = 0;      // index of the next output
};

// A whole recording: float samples at `rate` to 16-bit samples at `toRate`, clipped at full scale.
// Nothing for a rate of zero or less.
std::vector<std::int16_t> resampleTo16Bit(const float* samples, std::size_t count, int rate, int toRate);

}  // namespace padlark::voice
