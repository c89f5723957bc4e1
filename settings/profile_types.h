// The application's plain records for a remote model's settings and its per-app rules.
#pragma once

#include <map>
#include <string>

namespace padlark::settings {

// Setting key ("tap_max_ms") to value text: numbers in decimal, switches "0"/"1", actions as
// action strings.
using Profile = std::map<std::string, std::string>;

// A per-app rule: while the application `bundle` is in front, each override replaces the
// profile's action of that slot. `id` tells rules apart inside the store.
struct AppRule {
    std::string id;
    std::string bundle;
    std::map<std::string, std::string> overrides;

    friend bool operator==(const AppRule&, const AppRule&) = default;
};

}  // namespace padlark::settings
