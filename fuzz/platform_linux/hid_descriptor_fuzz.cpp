#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/hid_descriptor.h"

using padlark::platform::linux_os::CollectionUsage;
using padlark::platform::linux_os::input_reports;
using padlark::platform::linux_os::InputReport;
using padlark::platform::linux_os::top_level_collections;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CollectionUsage out[4];
    int total = top_level_collections(data, size, out, 4);
    if (total < 0) std::abort();
    // A second pass with no room must count the same collections.
    if (top_level_collections(data, size, nullptr, 0) != total) std::abort();
    // Input reports: each id once, at most 256 of them, the same count with no room.
    InputReport reports[256];
    const int ids = input_reports(data, size, reports, 256);
    if (ids < 0 || ids > 256 || input_reports(data, size, nullptr, 0) != ids) std::abort();
    bool seen[256] = {};
    for (int i = 0; i < ids; ++i) {
        if (seen[reports[i].id]) std::abort();
        seen[reports[i].id] = true;
    }
    return 0;
}
