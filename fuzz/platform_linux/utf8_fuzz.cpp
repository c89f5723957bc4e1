#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/utf8.h"
#include "platform/utf8.h"

using padlark::platform::encode_code_point;
using padlark::platform::kBadCodePoint;
using padlark::platform::kMaxUtf8Bytes;
using padlark::platform::next_code_point;
using padlark::platform::linux_os::keysym_for_code_point;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t before = pos;
        std::uint32_t cp = next_code_point(text, size, &pos);
        if (pos <= before || pos > size) std::abort();  // always moves on, never past the end
        if (cp != kBadCodePoint) {
            // What was read writes back as the same bytes: only shortest forms are accepted.
            char bytes[kMaxUtf8Bytes];
            const std::size_t n = encode_code_point(cp, bytes);
            if (n != pos - before || std::memcmp(bytes, text + before, n) != 0) std::abort();
        }
        (void)keysym_for_code_point(cp);
    }
    return 0;
}
