// Carrying out the steps of one utterance: typing text (in chunks of 16 UTF-16 units), running
// actions, and deleting what the previous text step typed. Collects the messages the indicator
// shows afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "voice_commands/voice_step.h"

namespace padlark::platform {
class Desktop;
}

namespace padlark::voice {

inline constexpr int kTypeChunkUnits = 16;

class StepTarget {
public:
    virtual ~StepTarget() = default;
    virtual void typeText(const std::string& utf8) = 0;
    virtual void runAction(const char* action) = 0;
};

// Runs the steps in order. Only a text step that is the last step gets a trailing space;
// lastTyped becomes the text of the latest text step (a delete step empties it). Returns the
// messages: action titles (an action whose title equals the previous message adds nothing) and
// what a delete step did.
std::vector<std::string> runVoiceSteps(const std::vector<voice_commands::VoiceStep>& steps,
                                       std::string& lastTyped, StepTarget& target);

// The messages as the indicator shows them: joined by " · ".
std::string joinMessages(const std::vector<std::string>& messages);

// User-perceived characters (grapheme clusters) in UTF-8 text.
int countCharacters(std::string_view utf8);

// Posts text through the desktop in chunks of at most 16 UTF-16 units. A chunk never ends between
// the two halves of a surrogate pair (that character would be lost); such a chunk holds 15.
void typeInChunks(std::string_view utf8, platform::Desktop& desktop);

}  // namespace padlark::voice
