// The text forms padlark-config prints: the engine's profile tables and the application's parsed
// configuration, each as "[pid]" blocks of "key = value" lines.
#pragma once

#include <string>

#include "settings/config_format.h"

namespace padlark::config_tool {

// The engine's tables as they stand (after load_config): the engine-wide switch, then each
// profile's fields in record order and its rules.
std::string engineTables();

// What the application's reader returned, by product id ascending.
std::string appTables(const settings::ParsedConfig& parsed);

}  // namespace padlark::config_tool
