// Decoding UTF-8 one code point at a time, without allocating.
#pragma once

#include <cstddef>
#include <cstdint>

namespace padlark::platform::linux_os {

// Reads the code point starting at text[*pos] and advances *pos past it. Malformed input
// (bad lead or continuation bytes, overlong forms, surrogates, values above U+10FFFF) yields
// kBadCodePoint and advances by one byte, so decoding always makes progress.
inline constexpr std::uint32_t kBadCodePoint = 0xFFFFFFFF;
std::uint32_t next_code_point(const char* text, std::size_t length, std::size_t* pos);

// The X keysym that types a code point: Latin-1 symbols are their own code, everything else
// is a Unicode keysym; line breaks and tabs are Return and Tab. 0 for other control characters.
unsigned long keysym_for_code_point(std::uint32_t code_point);

}  // namespace padlark::platform::linux_os
