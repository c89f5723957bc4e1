// The application's reader on arbitrary text, and the writer on what it returns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/config_format.h"
#include "settings/remote_models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace padlark::settings;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ParsedConfig parsed = parseConfig(text);
    // Whatever a file holds, what the writer makes of it keeps its structure: each known remote
    // with a profile comes back with exactly its rules that have a bundle.
    ParsedConfig again = parseConfig(configText(parsed.profiles, parsed.rules));
    for (int id : knownRemotes) {
        if (!parsed.profiles.count(id)) continue;
        if (!again.profiles.count(id)) __builtin_trap();
        std::size_t named = 0;
        for (const AppRule& r : parsed.rules[id]) named += !r.bundle.empty();
        if (again.rules[id].size() != named) __builtin_trap();
    }
    return 0;
}
