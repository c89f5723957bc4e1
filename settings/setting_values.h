// How the settings pages read a profile's value text as a number or a switch.
#pragma once

#include <optional>
#include <string_view>

namespace padlark::settings {

// The whole text as a decimal number ("0.06", "-1.5e2", ".5"); nothing for anything else,
// including "", " 1", "250ms", hex, "inf", "nan" and values beyond the double range.
std::optional<double> parseNumber(std::string_view text);

// On when the whole text is a decimal integer (optional sign) other than 0 that fits in 64 bits.
bool parseFlag(std::string_view text);

}  // namespace padlark::settings
