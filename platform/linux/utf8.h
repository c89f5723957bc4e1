// Typing a code point on X: the keysym that stands for it. Decoding the text is the platform's
// one UTF-8 codec (platform/utf8.h).
#pragma once

#include <cstdint>

#include "platform/utf8.h"

namespace padlark::platform::linux_os {

using platform::kBadCodePoint;
using platform::next_code_point;

// The X keysym that types a code point: Latin-1 symbols are their own code, everything else
// is a Unicode keysym; line breaks and tabs are Return and Tab. 0 for other control characters.
unsigned long keysym_for_code_point(std::uint32_t code_point);

}  // namespace padlark::platform::linux_os
