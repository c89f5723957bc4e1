// Readable failure messages for custom commands in tests.
#pragma once

#include <ostream>

#include "voice_commands/custom_command.h"

namespace padlark::voice_commands {

inline void PrintTo(const CustomCommand& c, std::ostream* out) {
    *out << "{" << c.id << ", \"" << c.phrase << "\", \"" << c.action << "\"}";
}

}  // namespace padlark::voice_commands
