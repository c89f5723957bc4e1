/*
 * Wraps a libopus decoder fixed at 16 kHz mono, which it owns for its whole lifetime, and computes
 * the RMS level of a buffer of float samples.
 */
#include "voice/stream/opus_decoder.h"

#include <opus.h>

#include <cmath>

namespace padlark::voice {

std::unique_ptr<OpusDecoder> OpusDecoder::create() {
    int error = OPUS_OK;
    ::OpusDecoder* state = opus_decoder_create(kVoiceSampleRate, 1, &error);
    // A decoder returned together with an error is destroyed, so create yields null without
    // leaking it.
    if (state == nullptr || error != OPUS_OK) {
        if (state) opus_decoder_destroy(state);
        return nullptr;
    }
    return std::unique_ptr<OpusDecoder>(new OpusDecoder(state));
}

OpusDecoder::~OpusDecoder() { opus_decoder_destroy(state_); }

int OpusDecoder::decode(const std::uint8_t* packet, std::size_t length, float* out,
                        int capacity) {
    // An empty packet would make libopus conceal a lost one; there is no audio to hand on.
    if (packet == nullptr || length == 0 || length > kMaxOpusPacketBytes || capacity <= 0) return 0;
    const int n = opus_decode_float(state_, packet, static_cast<opus_int32>(length), out, capacity, 0);
    // libopus reports errors as negative values, including a buffer too small for the packet, and
    // all of them map to 0 samples.
    return n > 0 ? n : 0;
}

float voice_level(const float* samples, int frames) {
    if (samples == nullptr || frames <= 0) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < frames; ++i) sum += samples[i] * samples[i];
    // Samples 0.6 and -0.8 give sqrt((0.36 + 0.64) / 2), about 0.707.
    return std::sqrt(sum / static_cast<float>(frames));
}

}  // namespace padlark::voice
