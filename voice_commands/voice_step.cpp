/*
 * Builds the three kinds of VoiceStep through factory functions that fill only the fields their
 * kind uses, and renders steps as the short debug text. A vector of steps is rendered by joining
 * the single-step descriptions, and operator<< streams the same text, so all three outputs agree.
 */
#include "voice_commands/voice_step.h"

namespace padlark::voice_commands {

VoiceStep VoiceStep::makeText(std::string text) {
    VoiceStep step;
    step.kind = Kind::text;
    step.text = std::move(text);
    return step;
}

VoiceStep VoiceStep::makeAction(std::string action, std::string title) {
    VoiceStep step;
    step.kind = Kind::action;
    step.action = std::move(action);
    step.title = std::move(title);
    return step;
}

VoiceStep VoiceStep::makeDeleteLast() {
    VoiceStep step;
    step.kind = Kind::deleteLast;
    return step;
}

std::string describeVoiceStep(const VoiceStep& step) {
    switch (step.kind) {
    case VoiceStep::Kind::text:
        return "TEXT(" + step.text + ")";
    case VoiceStep::Kind::action:
        return "ACTION(" + step.action + " " + step.title + ")";
    case VoiceStep::Kind::deleteLast:
        return "DELETE";
    }
    // Reached only when kind holds a value outside the three enumerators; such a step then
    // describes as an empty string.
    return {};
}

std::string describeVoiceSteps(const std::vector<VoiceStep>& steps) {
    std::string line;
    for (const VoiceStep& step : steps) {
        // A space goes in only once something has been written, so {TEXT(a), DELETE} gives
        // "TEXT(a) DELETE" with no trailing space, and an empty vector gives "".
        if (!line.empty()) line.push_back(' ');
        line += describeVoiceStep(step);
    }
    return line;
}

std::ostream& operator<<(std::ostream& out, const VoiceStep& step) {
    return out << describeVoiceStep(step);
}

}  // namespace padlark::voice_commands
