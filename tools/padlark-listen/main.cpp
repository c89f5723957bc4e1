// padlark-listen: shows what Padlark hears in a recording, before the voice button is held.
//
//   padlark-listen FILE.wav [--locale ID] [--commands-off]
//
// Recognises the recording (16 kHz mono is what the recogniser works in; other rates are
// converted) with the built-in recogniser, the language of --locale (default en-US) and the
// current voice commands, and prints the transcript and its steps in the form of the voice
// debug line:
//
//   $ padlark-listen hello.wav
//   voice heard: "press enter" commands=true -> ACTION(key:36 Enter)
//
// Standard error gets how long the recording was and how long recognition took.
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "audio/wav_file.h"
#include "tools/padlark-listen/listen_session.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice_commands/command_store.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace {

constexpr std::string_view usage =
    "usage: padlark-listen FILE.wav [--locale ID] [--commands-off]\n"
    "Recognises a recording and prints what Padlark would type or run.\n"
    "  --locale ID      the recognition language (default en-US)\n"
    "  --commands-off   type everything as text, as with voice commands switched off\n";

int fail(const std::string& message, bool showUsage = false) {
    std::cerr << "padlark-listen: " << message << "\n";
    if (showUsage) std::cerr << usage;
    return showUsage ? 2 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace padlark;
    std::string file;
    std::string locale = "en-US";
    bool commandsOff = false;
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--commands-off") {
            commandsOff = true;
        } else if (arg == "--locale") {
            if (a + 1 >= argc) return fail("--locale needs a language identifier such as en-US", true);
            locale = argv[++a];
        } else if (arg.starts_with("--")) {
            return fail("unknown option: " + std::string(arg), true);
        } else if (file.empty()) {
            file = arg;
        } else {
            return fail("only one recording at a time: " + std::string(arg), true);
        }
    }
    if (file.empty()) return fail("no recording given", true);

    audio::WavAudio audio;
    std::string error;
    if (!audio::read_wav(file, &audio, &error)) return fail(error);
    if (audio.sample_rate <= 0) return fail(file + " has no sample rate");

    tools::WaitingQueue queue;
    voice::PocketsphinxSpeechService speech(queue);
    std::unique_ptr<voice::SpeechRecognizer> recognizer = speech.create(locale);
    if (!recognizer || !recognizer->available())
        return fail("no speech model for " + locale + " (is pocketsphinx-en-us installed?)");

    voice_commands::CommandStore& commands = voice_commands::CommandStore::shared();
    const bool commandsOn = !commandsOff && commands.enabled();
    voice::RequestOptions options;
    options.addsPunctuation = true;
    options.requiresOnDevice = true;
    options.commandGrammar = commandsOn;
    if (commandsOn) {
        for (std::string_view h : voice_commands::voiceHints()) options.contextualStrings.emplace_back(h);
        for (const auto& c : commands.custom())
            if (!c.phrase.empty()) options.contextualStrings.push_back(c.phrase);
    }

    const tools::ListenOutcome outcome = tools::listenTo(*recognizer, queue, audio.samples, audio.sample_rate, options);
    if (!outcome.finished) return fail("recognition did not finish");
    if (!outcome.error.empty()) return fail("recognition failed: " + outcome.error);

    const std::string heard = QString::fromStdString(outcome.text).trimmed().toStdString();
    const auto steps = voice_commands::parseVoice(heard, commands.custom(), commandsOn);
    std::cout << "voice heard: \"" << heard << "\" commands=" << (commandsOn ? "true" : "false") << " -> "
              << voice_commands::describeVoiceSteps(steps) << std::endl;

    const voice::RecognitionStats stats = speech.lastStats();
    std::fprintf(stderr, "%.2f s of audio recognised in %.2f s (real-time factor %.2f)%s\n", stats.audioSeconds,
                 stats.processingSeconds, stats.audioSeconds > 0 ? stats.processingSeconds / stats.audioSeconds : 0.0,
                 stats.hintReading ? ", heard as a command" : "");
    if (std::getenv("PADLARK_LISTEN_READINGS"))
        std::fprintf(stderr, "dictation read \"%s\"; the command grammar read \"%s\"\n", stats.dictation.c_str(),
                     stats.hint.c_str());
    return 0;
}
