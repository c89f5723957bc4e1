// One of the user's own voice commands: a phrase to say and the action string it runs.
#pragma once

#include <string>

namespace padlark::voice_commands {

struct CustomCommand {
    std::string id;      // UUID in 8-4-4-4-12 form; fixed when the command is created
    std::string phrase;  // as typed by the user, any case and punctuation; may be empty
    std::string action;  // an action string

    bool operator==(const CustomCommand&) const = default;
};

}  // namespace padlark::voice_commands
