// The HID usages a remote's buttons arrive as where the kernel hands them over as keys (the
// scan code of an evdev key event) and in recordings of such events: the only place that knows
// them, so that past the decoders a button is a RemoteButton.
#pragma once

#include <cstdint>

#include "platform/remote_button.h"

namespace padlark::platform {

enum class UsageKind {
    Button,     // one of the remote's buttons
    Unmapped,   // a button page usage no remote button stands for: worth a line in the log
    NotAButton, // an axis, another page: silently not ours
};

// What a usage (page, usage id) is; *out is set for a Button.
UsageKind button_of_usage(std::uint32_t page, std::uint32_t usage, RemoteButton* out);

// The log line for a pressed usage no button stands for (standard output, like the engine's).
void log_unmapped_usage(std::int32_t product, std::uint32_t page, std::uint32_t usage);

}  // namespace padlark::platform
