// Turns a button node's key events into HID usages: the kernel reports each HID usage as
// EV_MSC/MSC_SCAN (page << 16 | usage) just before the key event it maps to, so the remote's
// usage table applies unchanged. Key auto-repeat is dropped (the engine repeats by itself),
// and a release always carries the usage of its press.
//
// Pure: no I/O. Lost events (SYN_DROPPED) are made good from the device's key state.
#pragma once

#include <cstdint>

#include <linux/input.h>

namespace padlark::platform::linux_os {

struct ButtonUsage {
    std::uint32_t page = 0;
    std::uint32_t usage = 0;
    std::int64_t value = 0;  // 1 pressed, 0 released
};

class ButtonDecoder {
public:
    static constexpr int kKeyBytes = (KEY_CNT + 7) / 8;

    enum class Result { Nothing, Usage, NeedsResync };

    // Feeds one event. Usage: *out holds a press or release. NeedsResync: events were lost;
    // call resync() with the device's key state.
    Result feed(const input_event& event, ButtonUsage* out);
    // Releases for every key this decoder saw go down that is not down in key_bits (nullptr:
    // none is down). Writes up to cap and returns how many.
    int resync(const std::uint8_t* key_bits, ButtonUsage* out, int cap);
    // Releases for every key still down (the device went away). Same result as resync(nullptr).
    int release_all(ButtonUsage* out, int cap) { return resync(nullptr, out, cap); }
    int held() const;

    // The usage a key code stands for when the device sends no scan code; 0 when unknown.
    static std::uint32_t usage_of_key(unsigned code);

private:
    struct Down {
        int code = -1;
        std::uint32_t usage = 0;  // page << 16 | usage
    };
    static constexpr int kMaxDown = 16;
    std::uint32_t scan_ = 0;
    bool have_scan_ = false;
    bool dropping_ = false;
    Down down_[kMaxDown];
};

}  // namespace padlark::platform::linux_os
