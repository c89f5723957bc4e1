// Speaker adaptation on real voices: the human recordings of Debian's pocketsphinx-testdata come
// in sets of one reader each. Each recording of a set is heard once by the untrained recogniser
// and once after training on the set's other recordings (leave one out), so no recording is ever
// scored by a transform that heard it. Both recognisers hear the other recordings first, for a
// warm voice normalisation. Reports per set: word error rate and non-command speech
// turned into a command, untrained and trained.
//
//   nice -n 19 build/bench/voice_eval/voice_eval_bench --benchmark_filter=speaker/
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "bench/voice_eval/voice_eval_training.h"
#include "tests/voice_e2e/speech_fixture.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "tools/padlark-listen/listen_session.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pocketsphinx/speaker_training.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace {

using namespace padlark;
namespace fs = std::filesystem;

const fs::path kData = "/usr/share/pocketsphinx/test/data";

struct Recording {
    std::string id;
    std::string text;
    std::vector<float> pcm;  // 16 kHz
};

// "<s> words </s> (id)" lines, with the recordings <dir>/<id>.wav.
std::vector<Recording> readSet(const fs::path& transcription, const fs::path& dir) {
    std::vector<Recording> out;
    std::ifstream in(transcription);
    for (std::string line; std::getline(in, line);) {
        const std::size_t open = line.rfind('(');
        if (open == std::string::npos) continue;
        Recording r;
        r.id = line.substr(open + 1, line.find(')', open) - open - 1);
        std::stringstream words(line.substr(0, open));
        for (std::string w; words >> w;)
            if (w != "<s>" && w != "</s>") r.text += (r.text.empty() ? "" : " ") + w;
        audio::WavAudio wav;
        std::string error;
        if (!audio::read_wav((dir / (r.id + ".wav")).string(), &wav, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        r.pcm = wav.sample_rate == 16000 ? wav.samples : testing::resample(wav.samples, wav.sample_rate, 16000);
        out.push_back(std::move(r));
    }
    return out;
}

struct Heard {
    int errors = 0;
    bool command = false;
    std::string text;
};

// Recording i of a set by a recogniser of its own that has first heard the set's other
// recordings, so that its voice normalisation is warm as it is for a user, and the same for the
// untrained and the trained side.
Heard hear(const std::vector<Recording>& set, std::size_t i) {
    const Recording& r = set[i];
    tools::WaitingQueue queue;
    voice::PocketsphinxSpeechService speech(queue);
    auto recognizer = speech.create("en-US");
    if (!recognizer) return Heard{};
    voice::RequestOptions options;
    options.addsPunctuation = false;
    options.commandGrammar = true;
    for (std::string_view h : voice_commands::voiceHints()) options.contextualStrings.emplace_back(h);
    for (std::size_t j = 0; j < set.size(); ++j)
        if (j != i) tools::listenTo(*recognizer, queue, set[j].pcm, 16000, options);
    const tools::ListenOutcome out = tools::listenTo(*recognizer, queue, r.pcm, 16000, options);
    Heard h;
    h.text = out.text;
    h.errors = testing::wordErrors(testing::scoringWords(r.text), testing::scoringWords(out.text));
    for (const auto& s : voice_commands::parseVoice(out.text, {}, true))
        h.command = h.command || s.kind != voice_commands::VoiceStep::Kind::text;
    return h;
}

std::vector<std::int16_t> toInt16(const std::vector<float>& pcm) {
    std::vector<std::int16_t> out;
    for (const float v : pcm)
        out.push_back(static_cast<std::int16_t>(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f)));
    return out;
}

void leaveOneOut(benchmark::State& state, const std::string& name, const std::vector<Recording>& set) {
    if (set.size() < 3) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    const auto model = voice::findModel(voice::kPocketsphinxModelRoot, "en-US");
    const fs::path cache = std::getenv("PADLARK_EVAL_CACHE") && *std::getenv("PADLARK_EVAL_CACHE")
                               ? fs::path(std::getenv("PADLARK_EVAL_CACHE"))
                               : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".cache" / "padlark-eval";
    for (auto _ : state) {
        int words = 0, plainErrors = 0, trainedErrors = 0, plainCommands = 0, trainedCommands = 0, folds = 0;
        for (std::size_t i = 0; i < set.size(); ++i) {
            words += static_cast<int>(testing::scoringWords(set[i].text).size());
            bench::useDataFolder(cache / "untrained");
            const Heard plain = hear(set, i);
            plainErrors += plain.errors;
            plainCommands += plain.command;

            bench::useDataFolder(cache / ("speaker-" + name));
            std::vector<voice::TrainingRecording> others;
            for (std::size_t j = 0; j < set.size(); ++j)
                if (j != i) others.push_back({set[j].text, toInt16(set[j].pcm)});
            const std::atomic<bool> never{false};
            const voice::TrainingResult trained = voice::trainSpeaker(*model, others, nullptr, never);
            if (!trained.ok) {
                std::fprintf(stderr, "%s: training without %s failed: %s\n", name.c_str(), set[i].id.c_str(),
                             trained.error.c_str());
                std::string ignored;
                voice::resetSpeakerTraining(model->id, &ignored);
            } else {
                ++folds;
            }
            const Heard adapted = hear(set, i);
            trainedErrors += adapted.errors;
            trainedCommands += adapted.command;
            std::fprintf(stderr, "%-10s %s | \"%s\"\n    untrained: \"%s\"\n    trained:   \"%s\"\n", name.c_str(),
                         set[i].id.c_str(), set[i].text.c_str(), plain.text.c_str(), adapted.text.c_str());
        }
        state.counters["wer_untrained"] = words ? static_cast<double>(plainErrors) / words : 0;
        state.counters["wer_trained"] = words ? static_cast<double>(trainedErrors) / words : 0;
        state.counters["false_commands_untrained"] = plainCommands;
        state.counters["false_commands_trained"] = trainedCommands;
        state.counters["trained_folds"] = folds;
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("speaker/librivox", [](benchmark::State& state) {
        leaveOneOut(state, "librivox", readSet(kData / "librivox/transcription", kData / "librivox"));
    })->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("speaker/cards", [](benchmark::State& state) {
        leaveOneOut(state, "cards", readSet(kData / "cards/cards.transcription", kData / "cards"));
    })->Iterations(1)->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
