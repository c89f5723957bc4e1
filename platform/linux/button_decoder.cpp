/*
 * Decodes one evdev button node's events into presses and releases of remote buttons. The caller
 * passes each event to feed, which pairs a key event with the HID usage from the MSC_SCAN just
 * before it, or with usage_of_key when there was none, and maps that usage to a RemoteButton
 * through button_of_usage. Keys that went down are kept in a fixed table of code and button pairs,
 * so a release reports the button of its press, and resync can release the keys a key-state bitmap
 * no longer shows as down. After SYN_DROPPED, feed ignores events until the next SYN_REPORT and
 * then asks the caller to resync.
 */
#include "platform/linux/button_decoder.h"

#include "platform/hid_usage.h"

namespace padlark::platform::linux_os {

// Used only when no MSC_SCAN came before the key event. Each value is packed as page << 16 |
// usage, so feed splits 0x0C0041 into page 0x0C and usage 0x41.
std::uint32_t ButtonDecoder::usage_of_key(unsigned code) {
    switch (code) {
        case KEY_SELECT: return 0x0C0041;      // Menu Pick
        case KEY_MENU: return 0x0C0040;        // Menu
        case KEY_PLAYPAUSE: return 0x0C00CD;   // Play/Pause
        case KEY_VOLUMEUP: return 0x0C00E9;    // Volume Increment
        case KEY_VOLUMEDOWN: return 0x0C00EA;  // Volume Decrement
        case KEY_HOMEPAGE: return 0x0C0223;    // AC Home
        case KEY_POWER: return 0x0C0030;       // Power
        case KEY_MUTE: return 0x0C00E2;        // Mute
        case KEY_UP: return 0x0C0042;          // Menu Up
        case KEY_DOWN: return 0x0C0043;        // Menu Down
        case KEY_LEFT: return 0x0C0044;        // Menu Left
        case KEY_RIGHT: return 0x0C0045;       // Menu Right
        default: return 0;
    }
}

ButtonDecoder::Result ButtonDecoder::feed(const input_event& e, ButtonChange* out) {
    if (e.type == EV_SYN) {
        // Events up to the next report may be incomplete, so all of them are ignored, and a
        // pending scan is dropped so it cannot attach to a later key.
        if (e.code == SYN_DROPPED) {
            dropping_ = true;
            have_scan_ = false;
            return Result::Nothing;
        }
        if (e.code != SYN_REPORT) return Result::Nothing;
        // A scan belongs only to a key event in its own report, so clearing it here keeps it from
        // naming a key in the next report.
        have_scan_ = false;
        // NeedsResync is returned once, on the report that closes the lost stretch, which is when
        // the caller reads the device's key state.
        if (dropping_) {
            dropping_ = false;
            return Result::NeedsResync;
        }
        return Result::Nothing;
    }
    if (dropping_) return Result::Nothing;
    if (e.type == EV_MSC && e.code == MSC_SCAN) {
        scan_ = static_cast<std::uint32_t>(e.value);
        have_scan_ = true;
        return Result::Nothing;
    }
    if (e.type != EV_KEY || e.value == 2) return Result::Nothing;  // 2: the kernel's auto-repeat

    const int code = e.code;
    // The scan is used up by this key event alone.
    const std::uint32_t usage = have_scan_ ? scan_ : usage_of_key(e.code);
    have_scan_ = false;
    Down* held = nullptr;
    for (Down& d : down_)
        if (d.code == code) held = &d;
    // A release is matched by key code before its usage is looked at, so it reports the button of
    // its press even if this event carries no scan or another one.
    if (e.value == 0 && held) {
        *out = ButtonChange{held->button, false};
        *held = Down{};
        return Result::Button;
    }
    // A release of a key that is not in the table and has no usage also ends here.
    if (usage == 0) return Result::Nothing;  // touch tools and keys without a usage
    RemoteButton button;
    switch (button_of_usage(usage >> 16, usage & 0xFFFF, &button)) {
        case UsageKind::Button: break;
        case UsageKind::Unmapped:
            // Only presses report Unmapped; unmapped_usage() returns the kept usage.
            if (e.value == 0) return Result::Nothing;
            unmapped_ = usage;
            return Result::Unmapped;
        case UsageKind::NotAButton: return Result::Nothing;
    }
    // A press reuses its own slot if its code is already held, else it takes the first free slot.
    // With all kMaxDown slots full the press is still reported but not recorded.
    if (e.value != 0) {
        if (!held) {
            for (Down& d : down_) {
                if (d.code < 0) {
                    held = &d;
                    break;
                }
            }
        }
        if (held) *held = Down{code, button};
    }
    *out = ButtonChange{button, e.value != 0};
    return Result::Button;
}

// Bit code % 8 of byte code / 8 tells whether a key is down, so code 115 is bit 3 of byte 14. A
// freed slot is cleared even when out is null or cap is reached, in which case its release is not
// written.
int ButtonDecoder::resync(const std::uint8_t* key_bits, ButtonChange* out, int cap) {
    dropping_ = false;
    have_scan_ = false;
    int n = 0;
    for (Down& d : down_) {
        if (d.code < 0) continue;
        const bool still = key_bits && (key_bits[d.code / 8] >> (d.code % 8)) & 1;
        if (still) continue;
        if (n < cap && out) out[n++] = ButtonChange{d.button, false};
        d = Down{};
    }
    return n;
}

int ButtonDecoder::held() const {
    int n = 0;
    for (const Down& d : down_) n += d.code >= 0 ? 1 : 0;
    return n;
}

}  // namespace padlark::platform::linux_os
