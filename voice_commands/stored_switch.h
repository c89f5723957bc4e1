// Reading an on/off switch from the user's preferences file.
#pragma once

#include <QVariant>

#include <optional>

namespace padlark::voice_commands {

// A stored switch is a bool, or the text the preferences file holds for one ("true", "1",
// "false", "0", any case), or a number (non-zero is on). Anything else counts as absent, so the
// caller's default applies.
std::optional<bool> storedSwitch(const QVariant& value);

}  // namespace padlark::voice_commands
