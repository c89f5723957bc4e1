// The engine's reader on arbitrary file contents: it must neither crash, hang nor overrun its
// tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine_state.h"
#include "platform/sim/sim_platform.h"

namespace {

void installPlatform() {
    static const bool installed = [] {
        auto* sim = new padlark::platform::sim::SimPlatform;
        sim->install();
        return true;
    }();
    (void)installed;
}

// The same reading a file gets, from memory: no file system work per input.
void loadFrom(std::string& text) {
    std::FILE* f = text.empty() ? std::fopen("/dev/null", "r") : ::fmemopen(text.data(), text.size(), "r");
    if (!f) return;
    padlark::engine::load_config_from(f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    installPlatform();
    std::string text(reinterpret_cast<const char*>(data), size);

    // The reader's warnings would flood the log. Only the stdio stream is swapped: sanitizer
    // and fuzzer reports still reach the real standard error.
    static std::FILE* devNull = std::fopen("/dev/null", "w");
    std::FILE* realStderr = stderr;
    if (devNull) stderr = devNull;
    // Read twice, as a reload does, so that rules kept from the first reading are exercised.
    loadFrom(text);
    loadFrom(text);
    stderr = realStderr;
    using padlark::engine::g;
    if (g.nprof < 0 || g.nprof > padlark::engine::kMaxProfiles) __builtin_trap();
    for (int i = 0; i < g.nprof; ++i)
        if (g.prof[i].nrules < 0 || g.prof[i].nrules > padlark::engine::kMaxRules) __builtin_trap();
    padlark::engine::engine_reset_for_tests();
    return 0;
}
