// The one UTF-8 codec: reading and writing one code point at a time, without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace padlark::platform {

// Reads the code point starting at text[*pos] and advances *pos past it. Malformed input
// (bad lead or continuation bytes, overlong forms, surrogates, values above U+10FFFF) yields
// kBadCodePoint and advances by one byte, so decoding always makes progress.
inline constexpr std::uint32_t kBadCodePoint = 0xFFFFFFFF;
std::uint32_t next_code_point(const char* text, std::size_t length, std::size_t* pos);
inline std::uint32_t next_code_point(std::string_view text, std::size_t* pos) {
    return next_code_point(text.data(), text.size(), pos);
}

// The longest encoding of one code point.
inline constexpr std::size_t kMaxUtf8Bytes = 4;
// Writes a code point (at most U+10FFFF) as UTF-8 to out, which has room for kMaxUtf8Bytes;
// returns the bytes written.
std::size_t encode_code_point(std::uint32_t code_point, char* out);

}  // namespace padlark::platform
