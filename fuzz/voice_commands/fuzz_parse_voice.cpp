// Input: one flag byte (bit 0: commands on), then the utterance, then any number of custom
// commands, each "phrase=action", separated by newlines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "voice_commands/voice_parser.h"

using padlark::voice_commands::CustomCommand;
using padlark::voice_commands::VoiceStep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool commandsOn = (data[0] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t newline = rest.find('\n');
    const std::string_view text = rest.substr(0, newline);
    std::vector<CustomCommand> custom;
    while (newline != std::string_view::npos) {
        rest.remove_prefix(newline + 1);
        newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        const std::size_t equals = line.find('=');
        custom.push_back({"id", std::string(line.substr(0, equals)),
                          equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1))});
    }

    const std::vector<VoiceStep> steps = padlark::voice_commands::parseVoice(text, custom, commandsOn);
    if (!commandsOn) {
        // Commands off: the text exactly as heard, or nothing for nothing.
        if (text.empty() ? !steps.empty() : (steps.size() != 1 || steps[0].text != text)) __builtin_trap();
        return 0;
    }
    for (const VoiceStep& step : steps) {
        if (step.kind == VoiceStep::Kind::text && step.text.empty()) __builtin_trap();
        if (step.kind == VoiceStep::Kind::action && step.title.empty()) __builtin_trap();
    }
    return 0;
}
