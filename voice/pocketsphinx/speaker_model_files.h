// Model files that adapting the acoustic model to a speaker needs and that a packaged model may
// lack, derived from the files it has, and the atomic write that stores what training makes.
//
// A semi-continuous model is shipped for decoding: its mixture weights come only as the decoder's
// own quantised table ("sendump": per feature stream, codeword and senone one byte, the negated
// log weight in steps of 1024 * ln(1.0001) rounded up). The adaptation tools read float weights;
// those are recovered from the bytes by taking the middle of each step and renormalising each
// distribution. The weights are not adapted, only read, so the lost precision (at most half a
// step, about 5%) does not reach the result; written back by the training tools' own converter
// they give the same bytes again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace padlark::voice {

struct SenoneDump {
    int features = 0;
    int codewords = 0;
    int senones = 0;
    std::vector<std::uint8_t> values;  // [feature][codeword][senone]
};

// Reads a decoder's senone dump; false with the reason when the file is unreadable, truncated or
// in a layout other than the plain 8-bit one.
bool readSenoneDump(const std::string& path, SenoneDump* out, std::string* error);

// The float mixture weights of a dump, [senone][feature][codeword], each distribution summing to 1.
std::vector<float> mixtureWeights(const SenoneDump& dump);

// Writes the mixture weights of the dump at `sendump` to `out` in the training tools' parameter
// file format; false with the reason.
bool writeMixtureWeights(const std::string& sendump, const std::string& out, std::string* error);

// Replaces `path` by `bytes` so that a reader sees either the old file or the whole new one:
// written beside it, flushed to disk, then renamed over it. Creates missing folders.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace padlark::voice
