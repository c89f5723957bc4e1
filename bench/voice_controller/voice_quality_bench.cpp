// Recognition quality of the built-in recogniser on the fixed phrase list, each phrase spoken by
// espeak-ng in two voices:
//   command_ok      share of command phrases whose steps come out exactly as expected;
//   dictation_wer   word error rate of the dictation sentences;
//   rtf             decoder time / audio time, over all phrases.
// One iteration recognises the whole list; every phrase's result is printed to standard error.
//
//   build-*/bench/voice_controller/voice_quality_bench --benchmark_min_time=1x
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "tests/voice_e2e/speech_fixture.h"
#include "tools/padlark-listen/listen_session.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace {

using namespace padlark;

struct Spoken {
    testing::SpokenPhrase phrase;
    std::string voice;
    std::vector<float> pcm;
};

const std::vector<Spoken>& spokenPhrases() {
    static const std::vector<Spoken> all = [] {
        std::vector<Spoken> out;
        std::vector<testing::SpokenPhrase> phrases;
        std::string error;
        if (!testing::readPhrases(PADLARK_PHRASES, &phrases, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return out;
        }
        for (const auto& voice : testing::kSpeechVoices) {
            for (const auto& p : phrases) {
                Spoken s{p, voice, {}};
                if (!testing::speak(p.said, voice, &s.pcm, &error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    continue;
                }
                out.push_back(std::move(s));
            }
        }
        return out;
    }();
    return all;
}

void BM_RecognitionQuality(benchmark::State& state) {
    const auto& spoken = spokenPhrases();
    if (spoken.empty()) {
        state.SkipWithError("no phrases");
        return;
    }
    tools::WaitingQueue queue;
    voice::PocketsphinxSpeechService speech(queue);
    auto recognizer = speech.create("en-US");
    if (!recognizer) {
        state.SkipWithError("no en-US model");
        return;
    }
    voice::RequestOptions options;
    options.addsPunctuation = true;
    options.commandGrammar = true;
    for (std::string_view h : voice_commands::voiceHints()) options.contextualStrings.emplace_back(h);

    // The first utterance loads the model; keep that out of the figures.
    tools::listenTo(*recognizer, queue, spoken.front().pcm, 16000, options);

    for (auto _ : state) {
        int commands = 0, commandsOk = 0, refWords = 0, wordErrors = 0;
        double audio = 0, busy = 0;
        for (const Spoken& s : spoken) {
            const tools::ListenOutcome out = tools::listenTo(*recognizer, queue, s.pcm, 16000, options);
            const voice::RecognitionStats stats = speech.lastStats();
            audio += stats.audioSeconds;
            busy += stats.processingSeconds;
            const std::string steps = voice_commands::describeVoiceSteps(voice_commands::parseVoice(out.text, {}, true));
            const bool ok = steps == s.phrase.steps;
            if (s.phrase.command) {
                ++commands;
                commandsOk += ok;
            } else {
                const auto ref = testing::scoringWords(s.phrase.said);
                refWords += static_cast<int>(ref.size());
                wordErrors += testing::wordErrors(ref, testing::scoringWords(out.text));
            }
            std::fprintf(stderr, "%-5s %-9s %s | \"%s\" -> \"%s\" %s\n", s.voice.c_str(),
                         s.phrase.command ? "command" : "dictation", ok ? "ok  " : "MISS", s.phrase.said.c_str(),
                         out.text.c_str(), steps.c_str());
        }
        state.counters["command_ok"] = commands ? static_cast<double>(commandsOk) / commands : 0;
        state.counters["commands"] = commands;
        state.counters["dictation_wer"] = refWords ? static_cast<double>(wordErrors) / refWords : 0;
        state.counters["rtf"] = audio > 0 ? busy / audio : 0;
        state.counters["audio_s"] = audio;
    }
}
BENCHMARK(BM_RecognitionQuality)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
