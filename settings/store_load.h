// Turns what the configuration file holds into the settings store's contents: every known
// remote gets a full profile and a rule list, and settings written by older versions are
// brought up to date.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "settings/config_format.h"

namespace padlark::settings {

struct StoreContents {
    std::map<int, Profile> profiles;
    std::map<int, std::vector<AppRule>> rules;
};

StoreContents migrateConfig(const ParsedConfig& file);

// Bundle identifiers compare without regard to letter case.
bool sameBundle(std::string_view a, std::string_view b);

}  // namespace padlark::settings
