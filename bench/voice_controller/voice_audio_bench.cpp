// The per-buffer audio path of a voice session: a capture thread's buffer copied into the
// handoff ring, handed to the main thread and fed to the recognition request and level window.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/test_main_queue.h"
#include "voice/stream/opus_decoder.h"
#include "voice/controller/voice_controller_audio.h"

namespace {

using namespace padlark;

class CountingRequest final : public voice::AudioRequest {
public:
    void append(voice::PcmView buffer) override { frames += buffer.frames; }
    long frames = 0;
};

class Feeder final : public voice::HandoffConsumer {
public:
    void onHandoffAudio(voice::PcmView buffer, float level) override {
        voice::feed(false, &request, buffer, level, levels);
    }
    CountingRequest request;
    voice::LevelWindow levels;
};

// One 20 ms helper packet (320 samples) or one 1024-frame microphone buffer per iteration.
void BM_HandoffAndFeed(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> samples(static_cast<std::size_t>(frames), 0.25f);
    testing::TestMainQueue queue;
    Feeder feeder;
    voice::AudioHandoff handoff(queue, feeder);
    for (auto _ : state) {
        handoff.push(samples.data(), frames, 16000, voice::voice_level(samples.data(), frames));
        queue.drain();
    }
    benchmark::DoNotOptimize(feeder.request.frames);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_HandoffAndFeed)->Arg(320)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
