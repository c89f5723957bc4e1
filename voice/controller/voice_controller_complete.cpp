// What happens to a finished utterance: the debug line, then its steps typed and run.
#include <cstdlib>

#include "platform/platform.h"
#include "voice/controller/voice_controller.h"
#include "voice/controller/voice_controller_steps.h"
#include "voice_commands/command_store.h"
#include "voice_commands/voice_parser.h"

namespace padlark::voice {

namespace {

// Adapts the controller to StepTarget: text is typed through the controller, and actions go to the
// engine export held in the services.
class ControllerTarget final : public StepTarget {
public:
    ControllerTarget(VoiceController& controller, void (*runAction)(const char*))
        : controller_(controller), runAction_(runAction) {}
    void typeText(const std::string& utf8) override { controller_.typeText(utf8); }
    void runAction(const char* action) override { runAction_(action); }

private:
    VoiceController& controller_;
    void (*runAction_)(const char*);
};

}  // namespace

void VoiceController::runSteps(const std::string& heard, bool wordsOnly) {
    const bool commandsOn = services_.commands->enabled() && !wordsOnly;
    const std::vector<voice_commands::VoiceStep> steps =
        voice_commands::parseVoice(heard, services_.commands->custom(), commandsOn);

    // The debug line is written only when PADLARK_DEBUG is set, whatever its value, and it is
    // flushed so it appears at once.
    if (std::getenv("PADLARK_DEBUG") != nullptr) {
        const std::string line = "voice heard: \"" + heard + "\" commands=" + (commandsOn ? "true" : "false") +
                                 " -> " + voice_commands::describeVoiceSteps(steps) + "\n";
        std::FILE* out = services_.debugOut ? services_.debugOut : stderr;
        std::fwrite(line.data(), 1, line.size(), out);
        std::fflush(out);
    }

    ControllerTarget target(*this, services_.runAction);
    // lastTyped_ is passed by reference and kept across utterances, so a delete step in a later
    // utterance removes what this one typed.
    const std::vector<std::string> messages = runVoiceSteps(steps, lastTyped_, target);
    if (!messages.empty()) {
        // Action titles and delete results stay on the indicator; plain typing hides it after
        // kHideAfterTypingS.
        show(joinMessages(messages), kIconCommand);
    } else {
        hide(kHideAfterTypingS);
    }
}

void VoiceController::typeText(const std::string& utf8) {
    // With no desktop backend the text is dropped without a message.
    if (platform::Desktop* desktop = platform::current().desktop) typeInChunks(utf8, *desktop);
}

}  // namespace padlark::voice
