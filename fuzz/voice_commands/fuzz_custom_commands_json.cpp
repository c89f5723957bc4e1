// Stored voice-command data as the store reads it. Whatever decodes must encode and decode
// back to the same list.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "voice_commands/custom_commands_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto decoded = padlark::voice_commands::decodeCustomCommands(bytes);
    if (!decoded) return 0;
    const auto encoded = padlark::voice_commands::encodeCustomCommands(*decoded);
    if (!encoded) __builtin_trap();
    const auto again = padlark::voice_commands::decodeCustomCommands(*encoded);
    if (!again || *again != *decoded) __builtin_trap();
    return 0;
}
