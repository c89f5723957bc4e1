#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/hid_descriptor.h"

using padlark::platform::linux_os::CollectionUsage;
using padlark::platform::linux_os::top_level_collections;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CollectionUsage out[4];
    int total = top_level_collections(data, size, out, 4);
    if (total < 0) std::abort();
    // A second pass with no room must count the same collections.
    if (top_level_collections(data, size, nullptr, 0) != total) std::abort();
    return 0;
}
