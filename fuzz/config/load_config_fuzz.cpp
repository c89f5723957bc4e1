// The engine's reader on arbitrary file contents: it must neither crash, hang nor overrun its
// tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine_readout.h"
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
    padlark::engine::readout::load_config_from(f);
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
    namespace readout = padlark::engine::readout;
    // The tables hold 8 profiles of 24 rules each.
    const int profiles = readout::profile_count();
    if (profiles < 0 || profiles > 8) __builtin_trap();
    for (int i = 0; i < profiles; ++i)
        if (readout::rule_count(i) < 0 || readout::rule_count(i) > 24) __builtin_trap();
    readout::reset_for_tests();
    return 0;
}
