/*
 * Holds the constant vocabulary as namespace-scope arrays and exposes them as spans, with linear
 * exact-match lookups by word. Solo commands map whole-utterance phrases to one action string and
 * a display title. Inline commands map one phrase to a sequence of actions. The modifier, key and
 * alias tables resolve the words after "press". voiceHints builds, once, the fixed press hints
 * followed by every solo phrase. Matching compares bytes exactly, so a word is found only in
 * lower-case, trimmed form.
 */
#include "voice_commands/voice_words.h"

#include <array>
#include <vector>

namespace padlark::voice_commands {

namespace {

// Key codes: 6 Z, 0 A, 8 C, 7 X, 9 V, 1 S, 17 T, 13 W, 48 Tab, 123 Left, 124 Right, 116 Page Up,
// 121 Page Down, 127 Super. Browsers and file managers here go back and forward with Alt and
// the arrows, and the Super key alone opens the desktop's overview of its windows.
constexpr std::array<std::string_view, 2> undoPhrases{"undo", "undo that"};
constexpr std::array<std::string_view, 2> redoPhrases{"redo", "redo that"};
constexpr std::array<std::string_view, 1> selectAllPhrases{"select all"};
constexpr std::array<std::string_view, 2> copyPhrases{"copy", "copy that"};
constexpr std::array<std::string_view, 2> cutPhrases{"cut", "cut that"};
constexpr std::array<std::string_view, 2> pastePhrases{"paste", "paste that"};
constexpr std::array<std::string_view, 2> savePhrases{"save", "save that"};
constexpr std::array<std::string_view, 1> newTabPhrases{"new tab"};
constexpr std::array<std::string_view, 2> closePhrases{"close tab", "close window"};
constexpr std::array<std::string_view, 1> nextTabPhrases{"next tab"};
constexpr std::array<std::string_view, 1> previousTabPhrases{"previous tab"};
constexpr std::array<std::string_view, 1> backPhrases{"go back"};
constexpr std::array<std::string_view, 1> forwardPhrases{"go forward"};
constexpr std::array<std::string_view, 2> pageUpPhrases{"scroll up", "page up"};
constexpr std::array<std::string_view, 2> pageDownPhrases{"scroll down", "page down"};
constexpr std::array<std::string_view, 1> missionControlPhrases{"mission control"};

// Each phrases span refers to one of the arrays above, whose static storage outlives every span.
// An action is "key:" followed by optional modifiers joined with "+" and a code, or a "desktop:"
// action.
constexpr std::array<SoloCommand, 16> solo{{
    {undoPhrases, "key:cmd+6", "Undo"},
    {redoPhrases, "key:cmd+shift+6", "Redo"},
    {selectAllPhrases, "key:cmd+0", "Select All"},
    {copyPhrases, "key:cmd+8", "Copy"},
    {cutPhrases, "key:cmd+7", "Cut"},
    {pastePhrases, "key:cmd+9", "Paste"},
    {savePhrases, "key:cmd+1", "Save"},
    {newTabPhrases, "key:cmd+17", "New Tab"},
    {closePhrases, "key:cmd+13", "Close"},
    {nextTabPhrases, "key:ctrl+48", "Next Tab"},
    {previousTabPhrases, "key:ctrl+shift+48", "Previous Tab"},
    {backPhrases, "key:alt+123", "Back"},
    {forwardPhrases, "key:alt+124", "Forward"},
    {pageUpPhrases, "key:116", "Page Up"},
    {pageDownPhrases, "key:121", "Page Down"},
    {missionControlPhrases, "desktop:overview", "Overview"},
}};

// New Paragraph runs the return action twice, in order; New Line runs it once.
constexpr std::array<std::string_view, 2> twoReturns{"key:return", "key:return"};
constexpr std::array<std::string_view, 1> oneReturn{"key:return"};

constexpr std::array<InlineCommand, 2> inlines{{
    {"new paragraph", twoReturns, "New Paragraph"},
    {"new line", oneReturn, "New Line"},
}};

constexpr std::array<std::string_view, 2> deletes{"delete that", "scratch that"};

// Full names and short forms map to the same canonical modifier, so "command" and "cmd" both give
// "cmd".
constexpr std::array<ModifierWord, 7> modifiers{{
    {"command", "cmd"},
    {"cmd", "cmd"},
    {"control", "ctrl"},
    {"ctrl", "ctrl"},
    {"option", "alt"},
    {"alt", "alt"},
    {"shift", "shift"},
}};

// Several words share a code (enter/return, "one"/"1", period/dot), so lookup goes only from word
// to code. The declared size must equal the entry count (31 named, 26 letters, 10 digits, 12
// function keys = 79). A shortfall would leave value-initialised entries with an empty word and
// code 0.
constexpr std::array<KeyWord, 79> keys{{
    // named
    {"enter", 36}, {"return", 36}, {"tab", 48}, {"space", 49}, {"spacebar", 49},
    {"escape", 53}, {"esc", 53}, {"delete", 51}, {"backspace", 51}, {"up", 126},
    {"down", 125}, {"left", 123}, {"right", 124}, {"home", 115}, {"end", 119},
    {"zero", 29}, {"one", 18}, {"two", 19}, {"three", 20}, {"four", 21},
    {"five", 23}, {"six", 22}, {"seven", 26}, {"eight", 28}, {"nine", 25},
    {"comma", 43}, {"period", 47}, {"dot", 47}, {"slash", 44}, {"minus", 27},
    {"equals", 24},
    // letters
    {"a", 0}, {"b", 11}, {"c", 8}, {"d", 2}, {"e", 14}, {"f", 3}, {"g", 5}, {"h", 4},
    {"i", 34}, {"j", 38}, {"k", 40}, {"l", 37}, {"m", 46}, {"n", 45}, {"o", 31}, {"p", 35},
    {"q", 12}, {"r", 15}, {"s", 1}, {"t", 17}, {"u", 32}, {"v", 9}, {"w", 13}, {"x", 7},
    {"y", 16}, {"z", 6},
    // digits
    {"0", 29}, {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23}, {"6", 22}, {"7", 26},
    {"8", 28}, {"9", 25},
    // function keys
    {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98},
    {"f8", 100}, {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
}};

// Words the recogniser writes for a key word map to that word: "see" -> "c", "for" -> "four".
// "arrow" maps to the empty key, which leaves the word as it is.
constexpr std::array<KeyAlias, 15> aliases{{
    {"bee", "b"}, {"see", "c"}, {"sea", "c"}, {"tea", "t"}, {"tee", "t"},
    {"why", "y"}, {"you", "u"}, {"are", "r"}, {"eye", "i"}, {"for", "four"},
    {"to", "two"}, {"too", "two"}, {"won", "one"}, {"ate", "eight"}, {"arrow", ""},
}};

// Only whole key presses: a modifier alone ("press command") is no key press, and as a hint it
// swallowed the shortcuts that start with it.
constexpr std::array<std::string_view, 14> pressHints{
    "press enter", "press return", "press tab",     "press escape", "press delete", "press space",
    "press up",    "press down",   "press left",    "press right",  "new line",     "new paragraph",
    "delete that", "scratch that",
};

// Press hints come first, then each solo command's phrases in table order: 14 + 25 = 39 views, all
// pointing into the constexpr arrays.
std::vector<std::string_view> buildHints() {
    std::vector<std::string_view> hints(pressHints.begin(), pressHints.end());
    for (const SoloCommand& command : solo) {
        hints.insert(hints.end(), command.phrases.begin(), command.phrases.end());
    }
    return hints;
}

}  // namespace

// These spans cover the namespace-scope arrays and stay valid for the whole program.
std::span<const SoloCommand> soloCommands() { return solo; }
std::span<const InlineCommand> inlineCommands() { return inlines; }
std::span<const std::string_view> deletePhrases() { return deletes; }
std::span<const ModifierWord> modifierWords() { return modifiers; }
std::span<const KeyWord> keyWords() { return keys; }
std::span<const KeyAlias> keyAliases() { return aliases; }

// Scans the table linearly and returns the first match, giving nullopt when the word is not a
// modifier.
std::optional<std::string_view> modifierForWord(std::string_view word) {
    for (const ModifierWord& entry : modifiers) {
        if (entry.word == word) return entry.modifier;
    }
    return std::nullopt;
}

// The first entry in table order wins, so a repeated word would make its later entries
// unreachable. Repeated codes do no harm.
std::optional<int> keyCodeForWord(std::string_view word) {
    for (const KeyWord& entry : keys) {
        if (entry.word == word) return entry.code;
    }
    return std::nullopt;
}

// A found alias may be empty ("arrow"), which is distinct from nullopt, meaning no alias at all.
std::optional<std::string_view> keyAliasFor(std::string_view word) {
    for (const KeyAlias& entry : aliases) {
        if (entry.word == word) return entry.key;
    }
    return std::nullopt;
}

// The vector is built on the first call and never changed afterwards, so the returned span stays
// valid for the life of the program.
std::span<const std::string_view> voiceHints() {
    static const std::vector<std::string_view> hints = buildHints();
    return hints;
}

}  // namespace padlark::voice_commands
