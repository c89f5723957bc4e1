// The stored form of the user's voice commands: the UTF-8 JSON text of an array of objects
// {"id": UUID string, "phrase": string, "action": string}, keys in any order on reading.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "voice_commands/custom_command.h"

namespace padlark::voice_commands {

// The commands in `data`, or nullopt when it is not such an array: not JSON, not an array, an
// element that is not an object, a missing key, a value of the wrong type, or an id that is not
// a UUID. Ids come back in lower case.
std::optional<std::vector<CustomCommand>> decodeCustomCommands(const QByteArray& data);

// The stored form of `commands`, or nullopt when a field is not valid UTF-8 or an id is not a
// UUID (nothing should be written then: it would not read back as the same list).
std::optional<QByteArray> encodeCustomCommands(const std::vector<CustomCommand>& commands);

// True for the 8-4-4-4-12 hexadecimal form, either case, without braces.
bool isUuidText(std::string_view text);

// A fresh random UUID in lower-case 8-4-4-4-12 form.
std::string newCommandId();

}  // namespace padlark::voice_commands
