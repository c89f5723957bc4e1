// How soon after the voice button is let go the first character is typed: a 3-second dictation
// utterance, the real recogniser, the simulated desktop. The microphone delivers 1024-sample
// buffers at the pace of real time while the button is held and through the release tail; the
// figure is the time from the end of the tail (the end of the audio) to the first typed text.
//   streaming      audio reaches the recogniser as it arrives (what the controller does);
//   all_at_end     the same audio handed over only at the end of the tail, as a recogniser
//                  that starts after release would see it: the cost streaming saves.
// Counters: after_tail_ms (mean over iterations), rtf (decoder processor time / audio),
// final_search_cpu_ms (decoder processor time after all audio had been searched, mean: with the
// last buffer's search, the wait after the tail on a machine where the decoder keeps up; on a
// loaded one after_tail_ms also holds the audio the starved decoder had not yet caught up with).
//
//   nice -n 19 build/bench/voice_controller/voice_release_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sim/sim_platform.h"
#include "tests/support/voice_controller_fakes.h"
#include "tests/voice_e2e/speech_fixture.h"
#include "tests/support/test_main_queue.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/controller/voice_controller.h"
#include "voice_commands/command_store.h"

namespace {

using namespace padlark;
using Clock = std::chrono::steady_clock;
using Phase = voice::VoiceController::Phase;

constexpr int kBuffer = 1024;
constexpr int kPid = 614;

int noUnlock(int) { return 1; }

const std::vector<float>& utterance() {
    static const std::vector<float> pcm = [] {
        std::vector<float> said;
        std::string error;
        if (!testing::speak("i will call you back after lunch and then we can talk about the plan", "en-us", &said,
                            &error))
            std::fprintf(stderr, "%s\n", error.c_str());
        said.resize(16000 * 3, 0.0f);  // exactly three seconds
        return said;
    }();
    return pcm;
}

void BM_ReleaseToFirstTyped(benchmark::State& state) {
    const bool streaming = state.range(0) != 0;
    const std::vector<float>& pcm = utterance();
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    platform::sim::SimPlatform sim;
    sim.install();
    testing::TestMainQueue queue;
    testing::FakeMicrophone mic;
    testing::FakeHelper helper;
    testing::RecordingIndicator indicator;
    voice_commands::CommandStore commands;
    voice::PocketsphinxSpeechService speech(queue);
    voice::VoiceControllerServices s;
    s.speech = &speech;
    s.microphone = &mic;
    s.helper = &helper;
    s.indicator = &indicator;
    s.commands = &commands;
    s.queue = &queue;
    s.preferences = [] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillmere"),
                                           QStringLiteral("padlark"));
    };
    s.unlockVoice = noUnlock;
    s.socketPath = dir.path().toStdString() + "/none.sock";
    voice::VoiceController controller(std::move(s));
    speech.warmUp("en-US");

    const std::vector<float> tail(16000 * static_cast<int>(voice::kTailMacMs) / 1000, 0.0f);
    double totalMs = 0, audio = 0, busy = 0, afterEnd = 0;
    int runs = 0;
    for (auto _ : state) {
        const std::size_t typedBefore = sim.lines().size();
        controller.button(kPid, true);
        if (controller.phase() != Phase::listening || !mic.sink) {
            state.SkipWithError(("no session: " + indicator.last()).c_str());
            return;
        }
        std::vector<float> held;
        auto deliver = [&](const std::vector<float>& samples) {
            for (std::size_t at = 0; at < samples.size(); at += kBuffer) {
                const int n = static_cast<int>(std::min<std::size_t>(kBuffer, samples.size() - at));
                const auto due = Clock::now() + std::chrono::microseconds(n * 1000000LL / 16000);
                if (streaming) {
                    if (mic.sink) mic.sink->onMicrophoneAudio(voice::PcmView{samples.data() + at, n, 16000}, 0.1f);
                } else {
                    held.insert(held.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                                samples.begin() + static_cast<std::ptrdiff_t>(at) + n);
                }
                queue.drain();
                std::this_thread::sleep_until(due);
            }
        };
        deliver(pcm);
        controller.button(kPid, false);
        deliver(tail);
        if (!streaming && mic.sink) {
            for (std::size_t at = 0; at < held.size(); at += kBuffer) {
                const int n = static_cast<int>(std::min<std::size_t>(kBuffer, held.size() - at));
                mic.sink->onMicrophoneAudio(voice::PcmView{held.data() + at, n, 16000}, 0.1f);
            }
            queue.drain();
        }
        const auto ended = Clock::now();
        queue.advance(voice::kTailMacMs);  // the tail's timer: the end of the audio
        while (sim.lines().size() == typedBefore && controller.phase() != Phase::idle) queue.wait_and_drain(1);
        const auto typed = Clock::now();
        while (controller.phase() != Phase::idle) queue.wait_and_drain(10);
        if (sim.lines().size() == typedBefore) {
            state.SkipWithError("nothing was typed");
            return;
        }
        totalMs += std::chrono::duration<double, std::milli>(typed - ended).count();
        const voice::RecognitionStats stats = speech.lastStats();
        audio += stats.audioSeconds;
        busy += stats.processingSeconds;
        afterEnd += stats.finalSearchSeconds;
        ++runs;
        state.SetIterationTime(std::chrono::duration<double>(typed - ended).count());
    }
    state.counters["after_tail_ms"] = runs ? totalMs / runs : 0;
    state.counters["rtf"] = audio > 0 ? busy / audio : 0;
    state.counters["final_search_cpu_ms"] = runs ? afterEnd * 1000 / runs : 0;
}
BENCHMARK(BM_ReleaseToFirstTyped)->ArgName("streaming")->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
