// Decodes the remote's Opus packets (one packet per call, mono) to 16 kHz float PCM with libopus,
// and measures how loud a buffer is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct OpusDecoder;  // libopus

namespace padlark::voice {

inline constexpr int kVoiceSampleRate = 16000;
// The largest packet the decoder takes; a longer one is skipped, never copied.
inline constexpr std::size_t kMaxOpusPacketBytes = 512;
// Room for up to 60 ms of audio; the remote sends 20 ms (320 samples) per packet.
inline constexpr int kDecodeCapacityFrames = 960;

class OpusDecoder {
public:
    // Nothing when libopus cannot make a 16 kHz mono decoder.
    static std::unique_ptr<OpusDecoder> create();
    ~OpusDecoder();
    OpusDecoder(const OpusDecoder&) = delete;
    OpusDecoder& operator=(const OpusDecoder&) = delete;

    // Decodes one packet into out (room for `capacity` samples). Returns the number of samples
    // written, or 0 when there is nothing to hand on: an empty or oversized packet, a packet
    // libopus rejects, or more audio than fits.
    int decode(const std::uint8_t* packet, std::size_t length, float* out, int capacity);

private:
    explicit OpusDecoder(::OpusDecoder* state) : state_(state) {}
    ::OpusDecoder* state_;
};

// Root mean square of the samples, in single precision; 0 for no samples.
float voice_level(const float* samples, int frames);

}  // namespace padlark::voice
