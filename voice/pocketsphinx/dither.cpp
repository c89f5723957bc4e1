#include "voice/pocketsphinx/dither.h"

#include <limits>

namespace padlark::voice {

namespace {

// A well-mixed hash of the sample's place (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void dither(std::int16_t* samples, std::size_t count, std::uint64_t first) {
    for (std::size_t i = 0; i < count; ++i)
        if ((mix(first + i) & 3) == 0 && samples[i] < std::numeric_limits<std::int16_t>::max()) ++samples[i];
}

}  // namespace padlark::voice
