// The vocabulary of spoken commands: whole-utterance commands, commands recognised inside a
// sentence, and the modifier and key words that may follow "press" or "hit". Constant tables.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace padlark::voice_commands {

// A command that counts only when it is the whole utterance ("undo", "copy that").
struct SoloCommand {
    std::span<const std::string_view> phrases;
    std::string_view action;
    std::string_view title;
};

// A command recognised anywhere in the text ("new line").
struct InlineCommand {
    std::string_view phrase;
    std::span<const std::string_view> actions;  // run in this order
    std::string_view title;
};

struct ModifierWord {
    std::string_view word;
    std::string_view modifier;  // canonical: "cmd", "ctrl", "alt" or "shift"
};

struct KeyWord {
    std::string_view word;
    int code;  // virtual key code of the ANSI layout
};

struct KeyAlias {
    std::string_view word;  // what the recogniser wrote
    std::string_view key;   // the key word meant; empty: the word stays as it is
};

std::span<const SoloCommand> soloCommands();
std::span<const InlineCommand> inlineCommands();
std::span<const std::string_view> deletePhrases();
std::span<const ModifierWord> modifierWords();
std::span<const KeyWord> keyWords();
std::span<const KeyAlias> keyAliases();

// Lookups over the tables above; nullopt when the word is not there.
std::optional<std::string_view> modifierForWord(std::string_view word);
std::optional<int> keyCodeForWord(std::string_view word);
std::optional<std::string_view> keyAliasFor(std::string_view word);

// Phrases the recogniser is told to expect while commands are on.
std::span<const std::string_view> voiceHints();

}  // namespace padlark::voice_commands
