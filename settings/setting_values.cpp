/*
 * Checks number text by hand against a strict decimal grammar before handing it to from_chars, so
 * forms that from_chars would take on its own, such as "inf", "nan" or hex, are refused. parseFlag
 * relies on from_chars' integer parsing after dropping one leading plus.
 */
#include "settings/setting_values.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace padlark::settings {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsFrom(std::string_view s, std::size_t i) {
    while (i < s.size() && isDigit(s[i])) ++i;
    return i;
}

}  // namespace

std::optional<double> parseNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t intEnd = digitsFrom(text, i);
    std::size_t digits = intEnd - i;
    i = intEnd;
    if (i < text.size() && text[i] == '.') {
        std::size_t fracEnd = digitsFrom(text, i + 1);
        digits += fracEnd - (i + 1);
        i = fracEnd;
    }
    // There must be a digit on at least one side of the point: "." and "-" fail, while ".5" and
    // "5." pass.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t expEnd = digitsFrom(text, j);
        if (expEnd == j) return std::nullopt;
        i = expEnd;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars reads no leading "+" and no locale.
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // A value too large for a double reports result_out_of_range, so "1e400" gives nothing.
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

bool parseFlag(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars reads a "-" itself, so "+-1" would otherwise parse as -1 and switch on.
        if (!text.empty() && text.front() == '-') return false;  // one sign only
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For example, "2" and "+1" are on; "0", "-0", "1.0" (parsing stops at the point) and a
    // 20-digit number (out of range) are off.
    return ec == std::errc() && end == text.data() + text.size() && value != 0;
}

}  // namespace padlark::settings
