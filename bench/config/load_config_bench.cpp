// The engine's reader on a full file: three profiles with 24 rules each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/engine_readout.h"
#include "platform/sim/sim_platform.h"
#include "settings/config_format.h"
#include "settings/remote_models.h"

namespace {

using namespace padlark;
namespace readout = padlark::engine::readout;

constexpr int kRulesPerProfile = 24;  // as many as a profile holds

// Builds the largest configuration: default settings for every known remote, each with
// kRulesPerProfile app rules that override every app-section key.
std::string fullFile() {
    std::map<int, settings::Profile> profiles;
    std::map<int, std::vector<settings::AppRule>> rules;
    for (int id : settings::knownRemotes) {
        profiles[id] = settings::defaultSettings(id);
        for (int r = 0; r < kRulesPerProfile; ++r) {
            settings::AppRule rule{std::to_string(r), "org.example.app" + std::to_string(r), {}};
            // Each override differs by rule number, so no two rules carry identical text.
            for (std::string_view key : settings::appSectionKeys) rule.overrides[std::string(key)] = "key:cmd+" + std::to_string(r);
            rules[id].push_back(rule);
        }
    }
    return settings::configText(profiles, rules);
}

void BM_LoadConfig(benchmark::State& state) {
    platform::sim::SimPlatform sim;
    // The simulated platform is installed before the reader runs, and the engine's state is
    // cleared so earlier runs leave nothing behind.
    sim.install();
    readout::reset_for_tests();
    // The process id in the name keeps concurrent benchmark processes from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("padlark-bench-config-" + std::to_string(::getpid()));
    const std::string text = fullFile();
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        readout::load_config(path.c_str());
        // Reading a count after each load keeps the compiler from treating the load as dead work.
        benchmark::DoNotOptimize(readout::rule_count(0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Rule counts for indices 0 to 2 are summed once after timing, so the counter costs no
    // measured time.
    state.counters["rules"] = readout::rule_count(0) + readout::rule_count(1) + readout::rule_count(2);
    std::filesystem::remove(path);
    // Cleared again so state from this file does not reach any later benchmark in the process.
    readout::reset_for_tests();
}
BENCHMARK(BM_LoadConfig);

}  // namespace

BENCHMARK_MAIN();
