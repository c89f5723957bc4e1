#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/utf8.h"

using padlark::platform::linux_os::keysym_for_code_point;
using padlark::platform::linux_os::next_code_point;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t before = pos;
        std::uint32_t cp = next_code_point(text, size, &pos);
        if (pos <= before || pos > size) std::abort();  // always moves on, never past the end
        (void)keysym_for_code_point(cp);
    }
    return 0;
}
