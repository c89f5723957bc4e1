// What the voice executor does with one recognised utterance, step by step.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace padlark::voice_commands {

struct VoiceStep {
    enum class Kind : std::uint8_t {
        text,        // type `text`
        action,      // run `action`; `title` names it for display and logs
        deleteLast,  // remove what the previous utterance typed
    };

    Kind kind = Kind::text;
    std::string text;
    std::string action;
    std::string title;

    static VoiceStep makeText(std::string text);
    static VoiceStep makeAction(std::string action, std::string title);
    static VoiceStep makeDeleteLast();

    bool operator==(const VoiceStep&) const = default;
};

// "TEXT(hello)", "ACTION(key:cmd+8 Copy)" or "DELETE", as the voice debug line shows steps.
std::string describeVoiceStep(const VoiceStep& step);

// The descriptions of all steps joined by single spaces.
std::string describeVoiceSteps(const std::vector<VoiceStep>& steps);

std::ostream& operator<<(std::ostream& out, const VoiceStep& step);

}  // namespace padlark::voice_commands
