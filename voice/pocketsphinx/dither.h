// The faint noise the speech front end needs: digital silence (exact zeros) has no logarithm, so
// about a quarter of the samples get one step added. Which ones depends only on a sample's place
// in the utterance, never on how the audio was split into pieces as it arrived, so the same
// recording always gives the same features. (The decoders' own dither draws from one generator
// that every decoder in the process shares: what each heard depended on the order the pieces
// were handed to them.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace padlark::voice {

// `first`: the place in the utterance of samples[0].
void dither(std::int16_t* samples, std::size_t count, std::uint64_t first);

}  // namespace padlark::voice
