#include "platform/linux/hid_descriptor.h"

namespace padlark::platform::linux_os {

namespace {
// Item tags (with the type bits) of the HID class's short items.
constexpr std::uint8_t kUsagePage = 0x04;  // global
constexpr std::uint8_t kPush = 0xA4;       // global
constexpr std::uint8_t kPop = 0xB4;        // global
constexpr std::uint8_t kUsage = 0x08;      // local
constexpr std::uint8_t kCollection = 0xA0;     // main
constexpr std::uint8_t kEndCollection = 0xC0;  // main
constexpr std::uint8_t kApplication = 0x01;
constexpr int kStackDepth = 8;
}  // namespace

int top_level_collections(const std::uint8_t* d, std::size_t length, CollectionUsage* out, int cap) {
    if (!d) return 0;
    std::uint32_t page = 0;
    std::uint32_t page_stack[kStackDepth] = {};
    int stack = 0;
    bool have_usage = false;
    std::uint32_t first_usage = 0;  // the first local usage before the collection, as written
    int depth = 0;
    int found = 0;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: skip its data
            if (i + 2 >= length) break;
            i += 3 + d[i + 1];
            continue;
        }
        static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
        const std::size_t size = kSizes[prefix & 0x03];
        if (i + 1 + size > length) break;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < size; ++k) value |= static_cast<std::uint32_t>(d[i + 1 + k]) << (8 * k);
        const std::uint8_t tag = prefix & 0xFC;
        const bool is_main = (prefix & 0x0C) == 0x00;
        switch (tag) {
            case kUsagePage: page = value; break;
            case kPush:
                if (stack < kStackDepth) page_stack[stack++] = page;
                break;
            case kPop:
                if (stack > 0) page = page_stack[--stack];
                break;
            case kUsage:
                if (!have_usage) {
                    // A four-byte usage carries its own page in the high half.
                    first_usage = size == 4 ? value : ((page & 0xFFFF) << 16) | (value & 0xFFFF);
                    have_usage = true;
                }
                break;
            case kCollection:
                if (depth == 0 && value == kApplication) {
                    if (found < cap && out) out[found] = CollectionUsage{first_usage >> 16, first_usage & 0xFFFF};
                    ++found;
                }
                ++depth;
                break;
            case kEndCollection:
                if (depth > 0) --depth;
                break;
            default: break;
        }
        if (is_main) {  // main items end the scope of local items
            have_usage = false;
            first_usage = 0;
        }
        i += 1 + size;
    }
    return found;
}

}  // namespace padlark::platform::linux_os
