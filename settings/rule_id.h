// Fresh identifiers for per-app rules.
#pragma once

#include <string>

namespace padlark::settings {

// A random (version 4) UUID as upper-case text, e.g. "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
std::string newRuleId();

}  // namespace padlark::settings
