// The settings store's file work: producing the text and loading the default file.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "settings/settings_store.h"

namespace {

using padlark::settings::SettingsStore;

// A store on the file the application writes at first launch.
struct DefaultFile {
    DefaultFile() : store(dir.path() + "/config") {
        store.setReloadHandler([] {});
        store.save();
    }
    QTemporaryDir dir;
    SettingsStore store;
};

void BM_ConfigText(benchmark::State& state) {
    DefaultFile f;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = f.store.configText();
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ConfigText);

void BM_LoadDefaultFile(benchmark::State& state) {
    DefaultFile f;
    for (auto _ : state) {
        f.store.load();
        benchmark::DoNotOptimize(f.store.profiles().size());
    }
}
BENCHMARK(BM_LoadDefaultFile);

}  // namespace

BENCHMARK_MAIN();
