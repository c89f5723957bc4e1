// Mono WAV files: read (16-bit PCM or 32-bit float, first channel) and write (16-bit PCM),
// written to a temporary file beside the target and renamed, so a failed write never leaves a
// half-written file behind.
#pragma once

#include <string>
#include <vector>

namespace padlark::audio {

struct WavAudio {
    int sample_rate = 0;
    std::vector<float> samples;  // first channel, -1..1
};

bool read_wav(const std::string& path, WavAudio* out, std::string* error);
bool write_wav(const std::string& path, const WavAudio& audio, std::string* error);

}  // namespace padlark::audio
