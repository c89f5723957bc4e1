// How long one finished utterance takes to parse: a 40-word sentence with key presses, an
// inline command and a custom phrase, against 20 custom commands.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "actions/action_titles.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_text.h"

namespace {

using padlark::voice_commands::CustomCommand;

std::vector<CustomCommand> twentyCommands() {
    // The twenty phrases include a bare "open" that begins other phrases, a capitalised one with
    // punctuation, and several multiword ones.
    const char* phrases[] = {
        "show desktop",     "open mail",        "open",          "next song",      "previous song",
        "lock screen",      "take a screenshot", "zoom in",      "zoom out",       "mute the call",
        "Start Meeting!",   "end meeting",      "go home",       "search the web", "dark mode",
        "light mode",       "volume up please", "play music",    "pause music",    "open terminal",
    };
    std::vector<CustomCommand> commands;
    int n = 0;
    for (const char* phrase : phrases) {
        // Ids end in 10 through 29 from the post-incremented n: the first phrase gets "...10" and
        // the last "...29". Each action echoes its phrase through shell:.
        commands.push_back({"6ba7b810-9dad-11d1-80b4-0000000000" + std::to_string(10 + n++), phrase,
                            "shell:echo " + std::string(phrase)});
    }
    return commands;
}

// 40 words.
const std::string sentence =
    "Dear Anna, thanks for the notes from yesterday's meeting. new paragraph I have updated the "
    "draft and pressed enter twice by mistake, press command s then show desktop and press tab. "
    "Let's talk again on Thursday, new line cheers, Ben.";

// With the third argument true, commands are on, so each parse also runs the mishearing fixes
// timed alone below.
void BM_ParseVoice40Words20Custom(benchmark::State& state) {
    // The list is built once, outside the timed loop, so only parsing is measured.
    const std::vector<CustomCommand> custom = twentyCommands();
    for (auto _ : state) {
        auto steps = padlark::voice_commands::parseVoice(sentence, custom, true);
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_ParseVoice40Words20Custom);

// Same sentence and commands, but with commands off: the gap from the timing above is what command
// handling costs.
void BM_ParseVoiceCommandsOff(benchmark::State& state) {
    const std::vector<CustomCommand> custom = twentyCommands();
    for (auto _ : state) {
        auto steps = padlark::voice_commands::parseVoice(sentence, custom, false);
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_ParseVoiceCommandsOff);

// The text is about as long as the English one and has the same spoken commands, but its accented
// letters take more than one byte in UTF-8.
void BM_ParseVoiceNonAscii40Words(benchmark::State& state) {
    const std::vector<CustomCommand> custom = twentyCommands();
    const std::string french =
        "Chère Élodie, merci pour les notes de la réunion d'hier. new paragraph J'ai mis à jour le "
        "brouillon et ajouté les chiffres, press command s puis show desktop et press tab. "
        "Parlons-en jeudi, new line à bientôt, Benoît.";
    for (auto _ : state) {
        auto steps = padlark::voice_commands::parseVoice(french, custom, true);
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_ParseVoiceNonAscii40Words);

// The two recogniser-error fixes alone (part of every parse with commands on).
void BM_FixMishearings40Words(benchmark::State& state) {
    // DoNotOptimize keeps the compiler from discarding the returned text, which would leave
    // nothing to time.
    for (auto _ : state) benchmark::DoNotOptimize(padlark::voice_commands::fixMishearings(sentence));
}
BENCHMARK(BM_FixMishearings40Words);

void BM_ActionTitle(benchmark::State& state) {
    // There are five actions of four kinds (key, mouse, media, shell), and each iteration titles
    // all five.
    const char* actions[] = {"key:cmd+shift+21", "mouse:ctrl+left", "media:playpause", "shell:open -a Music",
                             "key:ctrl+alt+53"};
    for (auto _ : state) {
        for (const char* action : actions) benchmark::DoNotOptimize(padlark::actions::actionTitle(action));
    }
}
BENCHMARK(BM_ActionTitle);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
