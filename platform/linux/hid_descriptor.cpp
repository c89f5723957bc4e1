#include "platform/linux/hid_descriptor.h"

#include <algorithm>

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
constexpr std::uint8_t kReportSize = 0x74;   // global
constexpr std::uint8_t kReportId = 0x84;     // global
constexpr std::uint8_t kReportCount = 0x94;  // global
constexpr std::uint8_t kInput = 0x80;        // main
constexpr int kStackDepth = 8;

struct ShortItem {
    std::uint8_t prefix = 0;  // tag, type and size bits
    std::size_t size = 0;     // data bytes
    std::uint32_t value = 0;  // the data, little-endian
};

// Reads the short item at `i` and moves `i` past it, skipping long items; false at the end or at
// an item the descriptor cuts short.
bool next_short_item(const std::uint8_t* d, std::size_t length, std::size_t& i, ShortItem& item) {
    while (i < length) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: skip its data
            if (i + 2 >= length) return false;
            i += 3 + d[i + 1];
            continue;
        }
        static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
        const std::size_t size = kSizes[prefix & 0x03];
        if (i + 1 + size > length) return false;
        item.prefix = prefix;
        item.size = size;
        item.value = 0;
        for (std::size_t k = 0; k < size; ++k) item.value |= static_cast<std::uint32_t>(d[i + 1 + k]) << (8 * k);
        i += 1 + size;
        return true;
    }
    return false;
}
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
    ShortItem item;
    while (next_short_item(d, length, i, item)) {
        const std::size_t size = item.size;
        const std::uint32_t value = item.value;
        const bool is_main = (item.prefix & 0x0C) == 0x00;
        switch (item.prefix & 0xFC) {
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
    }
    return found;
}

int input_reports(const std::uint8_t* d, std::size_t length, InputReport* out, int cap) {
    if (!d) return 0;
    // The globals an input item reads; push and pop save and restore them together.
    struct Globals {
        std::uint32_t page = 0, size = 0, count = 0;
        std::uint8_t id = 0;
    };
    Globals now;
    Globals stack[kStackDepth];
    int depth = 0;
    // Bits per report id; written out at the end in the order ids first had an input field.
    std::uint64_t bits[256] = {};
    std::uint8_t order[256];
    int ids = 0;
    bool seen[256] = {};
    bool vendor[256] = {};
    std::size_t i = 0;
    ShortItem item;
    while (next_short_item(d, length, i, item)) {
        const std::uint32_t value = item.value;
        switch (item.prefix & 0xFC) {
            case kUsagePage: now.page = value; break;
            case kReportSize: now.size = value; break;
            case kReportCount: now.count = value; break;
            case kReportId: now.id = static_cast<std::uint8_t>(value); break;
            case kPush:
                if (depth < kStackDepth) stack[depth++] = now;
                break;
            case kPop:
                if (depth > 0) now = stack[--depth];
                break;
            case kInput:
                if (!seen[now.id]) {
                    seen[now.id] = true;
                    order[ids++] = now.id;
                }
                if ((now.page & 0xFFFF) >= 0xFF00) vendor[now.id] = true;
                // Sizes past any real report (a hostile descriptor) stop growing rather than wrap.
                bits[now.id] = std::min<std::uint64_t>(bits[now.id] + std::uint64_t{now.size} * now.count, 1ull << 32);
                break;
            default: break;
        }
    }
    for (int k = 0; k < ids && k < cap && out; ++k)
        out[k] = InputReport{order[k], static_cast<std::uint32_t>((bits[order[k]] + 7) / 8), vendor[order[k]]};
    return ids;
}

}  // namespace padlark::platform::linux_os
