// Turns one finished utterance into the steps the voice executor carries out: text to type,
// actions to run, or the removal of what was typed last. A pure function: it runs nothing.
//
//   parseVoice("Dear John, new paragraph thanks", {}, true)
//     -> TEXT(Dear John) ACTION(key:return New Paragraph) ACTION(key:return New Paragraph)
//        TEXT(thanks)
//
// A whole utterance may be one of the user's commands, "delete that" / "scratch that", or a
// built-in command such as "copy that". Inside a sentence the parser recognises "press" or
// "hit" followed by modifier and key words, "new line", "new paragraph" and the user's
// phrases. Everything else is text. With commands off the text is typed exactly as heard.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "voice_commands/custom_command.h"
#include "voice_commands/voice_step.h"

namespace padlark::voice_commands {

// `custom` in the user's stored order; that order decides between commands with equal phrases.
// The title of the built-in command that a custom phrase would say again ("Undo" for "Undo!",
// "New Line" for "new  line"), compared as the recogniser's words are; nullopt when it says
// none. A custom phrase like that would take the built-in command's place.
std::optional<std::string> builtInCommandSaying(std::string_view phrase);

std::vector<VoiceStep> parseVoice(std::string_view text, std::span<const CustomCommand> custom,
                                  bool commandsOn);

// The "key:" action string for modifiers (canonical names "ctrl", "alt", "shift", "cmd"; any
// order, repeats allowed) and a key code. Modifiers come out in the order ctrl, alt, shift,
// cmd: ({"cmd", "shift"}, 21) -> "key:shift+cmd+21".
std::string spec(std::span<const std::string_view> modifiers, int keyCode);

}  // namespace padlark::voice_commands
