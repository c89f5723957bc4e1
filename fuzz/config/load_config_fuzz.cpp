// The engine's reader on arbitrary file contents: it must neither crash, hang nor overrun its
// tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/engine_state.h"
#include "platform/sim/sim_platform.h"

namespace {

const std::string& scratchPath() {
    static const std::string path = [] {
        padlark::platform::sim::SimPlatform* sim = new padlark::platform::sim::SimPlatform;
        sim->install();
        return "/tmp/padlark-fuzz-config-" + std::to_string(::getpid());
    }();
    static const bool cleanup = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
    (void)cleanup;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The reader's warnings would flood the log. Only the stdio stream is swapped: sanitizer
    // and fuzzer reports still reach the real standard error.
    static std::FILE* devNull = std::fopen("/dev/null", "w");
    std::FILE* realStderr = stderr;
    if (devNull) stderr = devNull;
    // Read twice, as a reload does, so that rules kept from the first reading are exercised.
    padlark::engine::load_config(path.c_str());
    padlark::engine::load_config(path.c_str());
    stderr = realStderr;
    using padlark::engine::g;
    if (g.nprof < 0 || g.nprof > padlark::engine::kMaxProfiles) __builtin_trap();
    for (int i = 0; i < g.nprof; ++i)
        if (g.prof[i].nrules < 0 || g.prof[i].nrules > padlark::engine::kMaxRules) __builtin_trap();
    padlark::engine::engine_reset_for_tests();
    return 0;
}
