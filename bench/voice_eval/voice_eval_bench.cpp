// How well the built-in recogniser hears the whole command language and dictation.
//
// Every utterance of eval_set.tsv is spoken by espeak-ng in each voice below; the human
// recordings of Debian's pocketsphinx-testdata (read speech that is no command) are added as
// their own "voice". An utterance is scored by what the voice parser makes of the transcript,
// against what it makes of the text that was said:
//   commands_ok       share of command utterances whose steps come out exactly right;
//   textcmd_ok        share of "text, then a command" utterances whose commands come out right,
//                     in order, after some dictated text (what a split must get right: the words
//                     are kept and typed first; how well they were heard is dictation's figure);
//   textcmd_exact     the same, with every dictated word right too;
//   dictation_wer     word error rate of the dictation utterances (and the human recordings);
//   false_commands    dictation utterances (or recordings) that ran any action;
//   rtf               decoder time / audio time.
// One line per utterance goes to standard error.
//
//   nice -n 19 build/bench/voice_eval/voice_eval_bench --benchmark_filter=klatt
//
// PADLARK_EVAL_EVERY=n takes every n-th synthesised utterance only, for a quick look.
// Spoken audio is made once and kept in $PADLARK_EVAL_CACHE (default ~/.cache/padlark-eval).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/voice_eval/voice_eval_training.h"
#include "tests/voice_e2e/capture_paths.h"
#include "tests/voice_e2e/speech_fixture.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "audio/wav_file.h"
#include "tools/padlark-listen/listen_session.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace {

using namespace padlark;
namespace fs = std::filesystem;

const std::vector<std::string> kVoices = {"en-us", "en-gb", "en-us+m3", "en-us+klatt"};
// The same set spoken by other synthesisers and at other speaking rates: "flite:<voice>" is
// Debian's flite (installed by the bench's user: apt-get install flite), "<voice>@<wpm>" is
// espeak-ng at that rate. Untrained only.
const std::vector<std::string> kMoreVoices = {"en-us@120", "en-us@150", "en-us@210", "en-gb@120", "en-gb@210",
                                              "flite:slt", "flite:rms", "flite:awb", "flite:kal16"};

// Runs a synthesiser that writes a WAV file; 16 kHz samples, or false.
bool synthesise(std::vector<std::string> args, const std::string& wav, std::vector<float>* pcm, std::string* error) {
    std::string line;
    for (const std::string& a : args) line += "'" + a + "' ";
    if (std::system((line + ">/dev/null 2>&1").c_str()) != 0) {
        *error = "failed: " + line;
        if (args[0] == "flite") *error += " (needs: apt-get install flite)";
        if (args[0] == "text2wave") *error += " (needs: apt-get install festival festvox-us-slt-hts festvox-kallpc16k)";
        return false;
    }
    audio::WavAudio audio;
    if (!audio::read_wav(wav, &audio, error)) return false;
    *pcm = audio.sample_rate == 16000 ? audio.samples : testing::resample(audio.samples, audio.sample_rate, 16000);
    return true;
}

// "<voice>@<wpm>": a speaking rate; synthesisers speak about 175 words a minute by default, so
// other rates stretch their durations by 175 / wpm.
double stretchFor(const std::string& voice) {
    const std::size_t at = voice.find('@');
    if (at == std::string::npos) return 1.0;
    const int wpm = std::atoi(voice.c_str() + at + 1);
    return wpm > 0 ? 175.0 / wpm : 1.0;
}

std::string withoutRate(const std::string& voice) { return voice.substr(0, voice.find('@')); }

bool speakIn(const std::string& text, const std::string& voice, std::vector<float>* pcm, std::string* error) {
    if (text.find('\'') != std::string::npos || text.find('"') != std::string::npos) {
        *error = "quote in eval text";
        return false;
    }
    const std::string wav = (fs::temp_directory_path() / ("padlark-eval-" + std::to_string(::getpid()) + ".wav")).string();
    const std::string name = withoutRate(voice);
    const double stretch = stretchFor(voice);
    char number[32];
    if (name.rfind("flite:", 0) == 0) {
        std::snprintf(number, sizeof number, "duration_stretch=%.3f", stretch);
        return synthesise({"flite", "-voice", name.substr(6), "--setf", number, "-t", text, "-o", wav}, wav, pcm, error);
    }
    if (name.rfind("festival:", 0) == 0) {
        // Festival's HTS voice ignores Duration_Stretch; its engine takes a speed instead.
        const bool hts = name == "festival:slt-hts";
        const std::string select = hts ? "(voice_cmu_us_slt_arctic_hts)" : "(voice_kal_diphone)";
        std::snprintf(number, sizeof number, "%.3f", hts ? 1.0 / stretch : stretch);
        const std::string rate = hts ? std::string("(set! hts_engine_params (append hts_engine_params (list (list \"-r\" ") +
                                           number + "))))"
                                     : std::string("(Parameter.set (quote Duration_Stretch) ") + number + ")";
        const std::string input = wav + ".txt";
        std::ofstream(input) << text << "\n";
        return synthesise({"text2wave", "-eval", select, "-eval", rate, "-o", wav, input}, wav, pcm, error);
    }
    if (voice.find('@') != std::string::npos)
        return synthesise({"espeak-ng", "-v", name, "-s", voice.substr(voice.find('@') + 1), "-w", wav, text}, wav, pcm,
                          error);
    return testing::speak(text, voice, pcm, error);
}

// The tune part (every third line of the set, from the first) is where thresholds are chosen;
// figures are reported on the rest unless PADLARK_EVAL_PART says "tune" or "all".
bool inPart(std::size_t line) {
    const char* part = std::getenv("PADLARK_EVAL_PART");
    const std::string which = part && *part ? part : "test";
    if (which == "all") return true;
    return (line % 3 == 0) == (which == "tune");
}

enum class Kind { command, textCommand, dictation };

struct Utterance {
    Kind kind = Kind::dictation;
    std::string said;  // "" when the transcript is not known (scored for false commands only)
    std::string name;
    std::string voice;       // who said it, and at what rate ("flite:slt@150")
    std::vector<float> pcm;  // 16 kHz
};

const std::vector<voice_commands::CustomCommand>& customCommands() {
    static const std::vector<voice_commands::CustomCommand> custom = {
        {"eval-1", "open my notes", "key:cmd+45"}};
    return custom;
}

fs::path cacheDir() {
    if (const char* dir = std::getenv("PADLARK_EVAL_CACHE"); dir && *dir) return dir;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache" / "padlark-eval";
}

// Speech for text in a voice, made by espeak-ng once and then read from the cache.
bool spoken(const std::string& text, const std::string& voice, std::vector<float>* pcm) {
    const fs::path file = cacheDir() / (voice + "-" + std::to_string(std::hash<std::string>{}(text)) + ".f32");
    if (std::ifstream in{file, std::ios::binary}) {
        in.seekg(0, std::ios::end);
        pcm->resize(static_cast<std::size_t>(in.tellg()) / sizeof(float));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(pcm->data()), static_cast<std::streamsize>(pcm->size() * sizeof(float)));
        if (in) return true;
    }
    std::string error;
    if (!speakIn(text, voice, pcm, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    fs::create_directories(cacheDir());
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out{part, std::ios::binary};
        out.write(reinterpret_cast<const char*>(pcm->data()), static_cast<std::streamsize>(pcm->size() * sizeof(float)));
    }
    fs::rename(part, file);
    return true;
}

// The set's phrases in file order ("kind<TAB>words" lines), not yet spoken.
std::vector<Utterance> phrases() {
    std::vector<Utterance> out;
    std::ifstream in(PADLARK_EVAL_SET);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string kind = line.substr(0, tab);
        Utterance u;
        u.kind = kind == "command" ? Kind::command : kind == "textcommand" ? Kind::textCommand : Kind::dictation;
        u.said = line.substr(tab + 1);
        u.name = u.said;
        out.push_back(std::move(u));
    }
    return out;
}

std::vector<Utterance> synthesised(const std::string& voice) {
    std::vector<Utterance> out;
    std::vector<Utterance> all = phrases();
    for (std::size_t number = 0; number < all.size(); ++number) {
        Utterance& u = all[number];
        if (inPart(number) && spoken(u.said, voice, &u.pcm)) out.push_back(std::move(u));
    }
    // A quick look: every n-th utterance only.
    if (const char* every = std::getenv("PADLARK_EVAL_EVERY"); every && std::atoi(every) > 1) {
        std::vector<Utterance> some;
        for (std::size_t i = 0; i < out.size(); i += static_cast<std::size_t>(std::atoi(every)))
            some.push_back(std::move(out[i]));
        out = std::move(some);
    }
    return out;
}

// The set split two ways, so that the part figures are reported on shares neither a phrase nor a
// voice with the part thresholds are chosen on: phrases by line (every third line from the first
// is a tune phrase) and voices by the lists below. Tune phrases in tune voices are the tune part,
// the other phrases in the other voices the test part. The other phrases in the tune voices are
// the train part, for looking at what goes wrong; nothing is chosen or reported on it. Each
// utterance is spoken at one rate from 120 to 210 words a minute, picked from the phrase and the
// voice, so every voice is heard at every rate over the set.
const std::vector<std::string> kTuneVoices = {"en-us", "en-us+klatt", "flite:rms", "flite:kal16", "festival:kal"};
const std::vector<std::string> kTestVoices = {"en-gb", "en-us+m3", "flite:slt", "flite:awb", "festival:slt-hts"};
const int kRates[] = {120, 135, 150, 165, 175, 190, 210};

std::vector<Utterance> splitPart(const std::string& part) {
    const bool tune = part == "tune";
    const std::vector<std::string>& voices = part == "test" ? kTestVoices : kTuneVoices;
    std::vector<Utterance> out;
    const int every = [] {
        const char* e = std::getenv("PADLARK_EVAL_EVERY");
        return e && std::atoi(e) > 1 ? std::atoi(e) : 1;
    }();
    const std::vector<Utterance> all = phrases();
    for (const std::string& voice : voices) {
        for (std::size_t at = 0; at < all.size(); ++at) {
            const bool tunePhrase = at % 3 == 0;
            if (tunePhrase != tune) continue;
            if (at % static_cast<std::size_t>(every) != 0) continue;
            Utterance u = all[at];
            const std::size_t pick = std::hash<std::string>{}(voice + "|" + u.said) % std::size(kRates);
            u.voice = voice + "@" + std::to_string(kRates[pick]);
            if (spoken(u.said, u.voice, &u.pcm)) out.push_back(std::move(u));
        }
    }
    return out;
}

// Read speech by people, none of it a command.
std::vector<Utterance> recorded() {
    const fs::path data = "/usr/share/pocketsphinx/test/data";
    std::vector<std::pair<fs::path, std::string>> files;
    auto transcripts = [&](const fs::path& list, const fs::path& dir) {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            const std::size_t open = line.rfind('(');
            if (open == std::string::npos) continue;
            const std::string id = line.substr(open + 1, line.find(')', open) - open - 1);
            std::string text;
            std::stringstream words(line.substr(0, open));
            for (std::string w; words >> w;)
                if (w != "<s>" && w != "</s>") text += (text.empty() ? "" : " ") + w;
            files.emplace_back(dir / (id + ".wav"), text);
        }
    };
    transcripts(data / "librivox/transcription", data / "librivox");
    transcripts(data / "cards/cards.transcription", data / "cards");
    files.emplace_back(data / "goforward.raw", "go forward ten meters");
    files.emplace_back(data / "tidigits/dhd.2934z.raw", "");
    files.emplace_back(data / "numbers.raw", "");
    files.emplace_back(data / "something.raw", "");

    std::vector<Utterance> out;
    for (const auto& [path, text] : files) {
        Utterance u;
        u.said = text;
        u.name = path.filename().string();
        if (path.extension() == ".raw") {
            // 16 kHz, 16-bit little-endian mono.
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
                u.pcm.push_back(static_cast<float>(s) / 32768.0f);
            }
        } else {
            audio::WavAudio wav;
            std::string error;
            if (!audio::read_wav(path.string(), &wav, &error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                continue;
            }
            u.pcm = wav.sample_rate == 16000 ? wav.samples : testing::resample(wav.samples, wav.sample_rate, 16000);
        }
        if (!u.pcm.empty()) out.push_back(std::move(u));
    }
    return out;
}

bool hasAction(const std::vector<voice_commands::VoiceStep>& steps) {
    for (const auto& s : steps)
        if (s.kind != voice_commands::VoiceStep::Kind::text) return true;
    return false;
}

// The actions of the steps in order, and whether dictated text comes before the first of them.
std::string actionsAfterText(const std::vector<voice_commands::VoiceStep>& steps) {
    std::string out;
    bool text = false;
    for (const auto& s : steps) {
        if (s.kind == voice_commands::VoiceStep::Kind::text) {
            if (out.empty() && !testing::scoringWords(s.text).empty()) text = true;
        } else {
            out += voice_commands::describeVoiceSteps({s}) + " ";
        }
    }
    return (text ? "TEXT " : "") + out;
}

// The actions of the steps in order, text left out.
std::string actions(const std::vector<voice_commands::VoiceStep>& steps) {
    std::string out;
    for (const auto& s : steps)
        if (s.kind != voice_commands::VoiceStep::Kind::text) out += voice_commands::describeVoiceSteps({s}) + " ";
    return out;
}

// Text steps compared by their words only, so capitals and punctuation do not count.
std::string comparable(const std::vector<voice_commands::VoiceStep>& steps) {
    std::string out;
    for (const auto& s : steps) {
        if (s.kind == voice_commands::VoiceStep::Kind::text) {
            out += "TEXT(";
            for (const std::string& w : testing::scoringWords(s.text)) out += w + " ";
            out += ") ";
        } else {
            out += voice_commands::describeVoiceSteps({s}) + " ";
        }
    }
    return out;
}

// How an utterance reaches the recogniser: the file path hands its samples over as they are.
using Hear = std::function<tools::ListenOutcome(voice::SpeechRecognizer&, tools::WaitingQueue&,
                                                const std::vector<float>& pcm16k, const voice::RequestOptions&)>;

tools::ListenOutcome fromFile(voice::SpeechRecognizer& recognizer, tools::WaitingQueue& queue,
                              const std::vector<float>& pcm16k, const voice::RequestOptions& options) {
    return tools::listenTo(recognizer, queue, pcm16k, 16000, options);
}

// path: put before each line's voice ("mic48000/flite:slt@150"), "" for none.
void evaluate(benchmark::State& state, const std::vector<Utterance>& set, const std::string& label,
              const Hear& hear = fromFile, const std::string& path = "") {
    if (set.empty()) {
        state.SkipWithError("no utterances");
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
    options.addsPunctuation = false;
    options.commandGrammar = true;
    for (std::string_view h : voice_commands::voiceHints()) options.contextualStrings.emplace_back(h);
    for (const auto& c : customCommands()) options.contextualStrings.push_back(c.phrase);
    speech.warmUp("en-US");

    for (auto _ : state) {
        int commands = 0, commandsOk = 0, textCommands = 0, textCommandsOk = 0, textCommandsExact = 0, refWords = 0,
            wordErrors = 0,
            falseCommands = 0, plain = 0, wrongActions = 0, unsure = 0, wrongActionsBefore = 0,
            commandsOkBefore = 0;
        double audio = 0, busy = 0;
        for (const Utterance& u : set) {
            const tools::ListenOutcome out = hear(*recognizer, queue, u.pcm, options);
            if (!out.error.empty()) std::fprintf(stderr, "%s: %s\n", u.name.c_str(), out.error.c_str());
            const std::string who = path + (u.voice.empty() ? label : u.voice);
            int lineRef = 0, lineErrors = 0;
            const voice::RecognitionStats stats = speech.lastStats();
            audio += stats.audioSeconds;
            busy += stats.processingSeconds;
            // Text the recogniser found no sure command in is typed as words (as the controller
            // does with a result marked words only).
            const auto got = voice_commands::parseVoice(out.text, customCommands(), stats.hintReading);
            const auto want = voice_commands::parseVoice(u.said, customCommands(), true);
            bool ok = comparable(got) == comparable(want);
            // An action nobody said: any action when the actions differ from those said.
            const bool wrong = hasAction(got) && actions(got) != actions(want);
            // What the same utterance did before commands had to be sure: a doubtful command ran
            // and every transcript was read for commands.
            const std::string before = stats.unsure.empty() ? out.text : (out.text.empty() ? "" : out.text + " ") + stats.unsure;
            const auto gotBefore = voice_commands::parseVoice(before, customCommands(), true);
            const bool wrongBefore = hasAction(gotBefore) && actions(gotBefore) != actions(want);
            wrongActionsBefore += wrongBefore;
            // Whether running every command offered would have got the utterance right (a rule
            // can then be judged from the lines alone; see report.py).
            const bool rightBefore = u.kind == Kind::dictation ? !hasAction(gotBefore)
                                     : u.kind == Kind::textCommand
                                         ? actionsAfterText(gotBefore) == actionsAfterText(want)
                                         : comparable(gotBefore) == comparable(want);
            if (u.kind == Kind::command) commandsOkBefore += comparable(gotBefore) == comparable(want);
            wrongActions += wrong;
            unsure += !stats.unsure.empty();
            switch (u.kind) {
            case Kind::command:
                ++commands;
                commandsOk += ok;
                break;
            case Kind::textCommand:
                ++textCommands;
                textCommandsExact += ok;
                ok = actionsAfterText(got) == actionsAfterText(want);
                textCommandsOk += ok;
                break;
            case Kind::dictation:
                ++plain;
                falseCommands += hasAction(got);
                if (!u.said.empty()) {
                    const auto ref = testing::scoringWords(u.said);
                    lineRef = static_cast<int>(ref.size());
                    lineErrors = testing::wordErrors(ref, testing::scoringWords(out.text));
                    refWords += lineRef;
                    wordErrors += lineErrors;
                }
                ok = !hasAction(got);
                break;
            }
            std::fprintf(stderr,
                         "%-12s %-4s %s | \"%s\" -> \"%s\" %s | fit %.2f word %.2f agree %d margin %.2f grammar \"%s\" dictation \"%s\" "
                         "unsure \"%s\" errs %d/%d rtf %.3f%s%s%s\n",
                         who.c_str(), ok ? "ok" : "MISS",
                         u.kind == Kind::command ? "cmd " : u.kind == Kind::textCommand ? "t+c " : "dict", u.name.c_str(),
                         out.text.c_str(), voice_commands::describeVoiceSteps(got).c_str(), stats.commandFit,
                         stats.worstWordFit, stats.dictationAgrees ? 1 : 0, stats.commandMargin, stats.hint.c_str(), stats.dictation.c_str(), stats.unsure.c_str(), lineErrors, lineRef,
                         stats.audioSeconds > 0 ? stats.processingSeconds / stats.audioSeconds : 0.0,
                         wrong ? " WRONG-ACTION" : "", wrongBefore ? " wrong-before" : "",
                         rightBefore ? " right-before" : "");
        }
        state.counters["commands_ok"] = commands ? static_cast<double>(commandsOk) / commands : 0;
        state.counters["textcmd_ok"] = textCommands ? static_cast<double>(textCommandsOk) / textCommands : 0;
        state.counters["textcmd_exact"] = textCommands ? static_cast<double>(textCommandsExact) / textCommands : 0;
        state.counters["dictation_wer"] = refWords ? static_cast<double>(wordErrors) / refWords : 0;
        state.counters["false_commands"] = falseCommands;
        state.counters["non_commands"] = plain;
        state.counters["wrong_actions"] = wrongActions;
        state.counters["wrong_actions_before"] = wrongActionsBefore;
        state.counters["commands_ok_before"] = commands ? static_cast<double>(commandsOkBefore) / commands : 0;
        state.counters["unsure"] = unsure;
        state.counters["utterances"] = static_cast<double>(set.size());
        state.counters["rtf"] = audio > 0 ? busy / audio : 0;
    }
}

const bool registered = [] {
    // Untrained figures never pick up a transform the person running this has trained.
    for (const std::string& voice : kVoices) {
        benchmark::RegisterBenchmark(("eval/" + voice).c_str(), [voice](benchmark::State& state) {
            bench::useDataFolder(cacheDir() / "untrained");
            evaluate(state, synthesised(voice), voice);
        })->Iterations(1)->Unit(benchmark::kSecond);
    }
    for (const std::string& voice : kMoreVoices) {
        benchmark::RegisterBenchmark(("eval/" + voice).c_str(), [voice](benchmark::State& state) {
            bench::useDataFolder(cacheDir() / "untrained");
            evaluate(state, synthesised(voice), voice);
        })->Iterations(1)->Unit(benchmark::kSecond);
    }
    for (const char* part : {"tune", "test", "train"}) {
        benchmark::RegisterBenchmark((std::string("split/") + part).c_str(), [part](benchmark::State& state) {
            bench::useDataFolder(cacheDir() / "untrained");
            evaluate(state, splitPart(part), part);
        })->Iterations(1)->Unit(benchmark::kSecond);
    }
    // The test part through the ways speech reaches Padlark: a file (as above), the computer's
    // microphone through a sound server at 44.1 and 48 kHz, and the remote's Opus stream.
    benchmark::RegisterBenchmark("paths/file", [](benchmark::State& state) {
        bench::useDataFolder(cacheDir() / "untrained");
        evaluate(state, splitPart("test"), "test", fromFile, "file/");
    })->Iterations(1)->Unit(benchmark::kSecond);
    for (const int rate : {44100, 48000}) {
        const std::string name = "mic" + std::to_string(rate);
        benchmark::RegisterBenchmark(("paths/" + name).c_str(), [rate, name](benchmark::State& state) {
            bench::useDataFolder(cacheDir() / "untrained");
            testing::MicrophonePath mic;
            std::string error;
            if (!mic.start(rate, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            auto hear = [&mic](voice::SpeechRecognizer& r, tools::WaitingQueue& q, const std::vector<float>& pcm,
                               const voice::RequestOptions& o) { return mic.listen(r, q, pcm, o); };
            evaluate(state, splitPart("test"), "test", hear, name + "/");
            state.counters["dropped_buffers"] = static_cast<double>(mic.droppedBuffers());
        })->Iterations(1)->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark("paths/remote", [](benchmark::State& state) {
        bench::useDataFolder(cacheDir() / "untrained");
        auto hear = [](voice::SpeechRecognizer& r, tools::WaitingQueue& q, const std::vector<float>& pcm,
                       const voice::RequestOptions& o) {
            std::vector<float> decoded;
            std::string error;
            if (!testing::throughRemote(pcm, &decoded, &error)) {
                tools::ListenOutcome failed;
                failed.error = "remote: " + error;
                return failed;
            }
            return tools::listenTo(r, q, decoded, 16000, o);
        };
        evaluate(state, splitPart("test"), "test", hear, "remote/");
    })->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("eval/recorded", [](benchmark::State& state) {
        bench::useDataFolder(cacheDir() / "untrained");
        evaluate(state, recorded(), "recorded");
    })->Iterations(1)->Unit(benchmark::kSecond);
    // With training: adapted to the voice by reading the training prompts in it, then scored on
    // the evaluation set, none of whose sentences is a prompt.
    for (const std::string& voice : kVoices) {
        benchmark::RegisterBenchmark(("trained/" + voice).c_str(), [voice](benchmark::State& state) {
            bench::useDataFolder(cacheDir() / ("trained-" + voice));
            std::string error;
            if (!bench::trainOnVoice(voice, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            evaluate(state, synthesised(voice), voice + "/T");
        })->Iterations(1)->Unit(benchmark::kSecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
