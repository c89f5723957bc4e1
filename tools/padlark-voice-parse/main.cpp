// padlark-voice-parse: shows what Padlark would do with spoken sentences.
//
//   padlark-voice-parse [--commands-off] [--custom PHRASE=ACTION ...]
//
// Reads one utterance per line from standard input and prints, for each, the steps in the
// form of the voice debug line: TEXT(...), ACTION(action title) and DELETE, joined by single
// spaces. An utterance that gives no steps prints an empty line.
//
//   $ echo "please show desktop now" | padlark-voice-parse --custom "show desktop=key:103"
//   TEXT(please) ACTION(key:103 “show desktop”) TEXT(now)
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "voice_commands/voice_parser.h"

namespace {

using padlark::voice_commands::CustomCommand;

constexpr std::string_view usage =
    "usage: padlark-voice-parse [--commands-off] [--custom PHRASE=ACTION ...]\n"
    "Reads utterances, one per line, from standard input and prints the voice steps of each.\n"
    "  --commands-off          type everything as text, as with voice commands switched off\n"
    "  --custom PHRASE=ACTION  a custom command (repeatable; the first '=' separates the two;\n"
    "                          further PHRASE=ACTION arguments may follow one --custom)\n";

int fail(const std::string& message) {
    std::cerr << "padlark-voice-parse: " << message << "\n" << usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool commandsOn = true;
    std::vector<CustomCommand> custom;

    bool readingCustom = false;
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--commands-off") {
            commandsOn = false;
            readingCustom = false;
            continue;
        }
        if (arg == "--custom") {
            if (a + 1 >= argc) return fail("--custom needs PHRASE=ACTION");
            readingCustom = true;
            continue;
        }
        if (!readingCustom || arg.starts_with("--")) {
            return fail("unknown argument: " + std::string(arg));
        }
        const std::size_t equals = arg.find('=');
        if (equals == std::string_view::npos) {
            return fail("custom command without '=': " + std::string(arg));
        }
        // Ids only tell rows apart in the editor; the parser never looks at them.
        custom.push_back({"custom-" + std::to_string(custom.size() + 1), std::string(arg.substr(0, equals)),
                          std::string(arg.substr(equals + 1))});
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << padlark::voice_commands::describeVoiceSteps(
                         padlark::voice_commands::parseVoice(line, custom, commandsOn))
                  << '\n';
    }
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}
