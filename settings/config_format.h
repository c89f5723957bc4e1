// The configuration file as the application sees it: the reader that turns its text into
// profiles and rules, the writer that turns them back into text, and the number format both use.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_types.h"

namespace padlark::settings {

struct ParsedConfig {
    std::map<int, Profile> profiles;            // every section's pairs, any key
    std::map<int, std::vector<AppRule>> rules;  // app sections, only the rule-slot keys
};

// Reads configuration text. Never fails: lines it cannot use are skipped.
ParsedConfig parseConfig(std::string_view text);

// The whole file for the known remotes' profiles and rules: header, each profile block with its
// 43 keys and the four fixed lines, then its rules.
std::string configText(const std::map<int, Profile>& profiles,
                       const std::map<int, std::vector<AppRule>>& rules);

// A number as the file holds it: whole numbers without a fraction ("200"), others with at most
// three decimals and no trailing zeros ("0.06", "1.5"). Independent of the C locale.
std::string fmt(double x);

}  // namespace padlark::settings
