// Turns a button node's key events into the remote's buttons: the kernel reports each HID usage
// as EV_MSC/MSC_SCAN (page << 16 | usage) just before the key event it maps to, and the usage
// says which button it is. Key auto-repeat is dropped (the engine repeats by itself), and a
// release always names the button of its press.
//
// Pure: no I/O. Lost events (SYN_DROPPED) are made good from the device's key state.
#pragma once

#include <cstdint>

#include <linux/input.h>

#include "platform/remote_button.h"

namespace padlark::platform::linux_os {

struct ButtonChange {
    RemoteButton button = RemoteButton::Click;
    bool down = false;
};

class ButtonDecoder {
public:
    static constexpr int kKeyBytes = (KEY_CNT + 7) / 8;

    // Button: *out holds a press or release. Unmapped: a key of the button pages went down that
    // no remote button stands for (unmapped_usage() says which). NeedsResync: events were lost;
    // call resync() with the device's key state.
    enum class Result { Nothing, Button, Unmapped, NeedsResync };

    Result feed(const input_event& event, ButtonChange* out);
    // Releases for every button this decoder saw go down whose key is not down in key_bits
    // (nullptr: none is down). Writes up to cap and returns how many.
    int resync(const std::uint8_t* key_bits, ButtonChange* out, int cap);
    // Releases for every button still down (the device went away). Same as resync(nullptr).
    int release_all(ButtonChange* out, int cap) { return resync(nullptr, out, cap); }
    int held() const;
    // The usage (page << 16 | usage) of the last Unmapped result.
    std::uint32_t unmapped_usage() const { return unmapped_; }

    // The usage a key code stands for when the device sends no scan code; 0 when unknown.
    static std::uint32_t usage_of_key(unsigned code);

private:
    struct Down {
        int code = -1;
        RemoteButton button = RemoteButton::Click;
    };
    static constexpr int kMaxDown = 16;
    std::uint32_t scan_ = 0;
    std::uint32_t unmapped_ = 0;
    bool have_scan_ = false;
    bool dropping_ = false;
    Down down_[kMaxDown];
};

}  // namespace padlark::platform::linux_os
