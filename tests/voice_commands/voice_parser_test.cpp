/*
 * Checks that parseVoice turns a heard sentence, the user's custom commands and the on/off switch
 * into steps, compared through describeVoiceSteps as text such as TEXT(hello) ACTION(key:36 Enter)
 * or DELETE. Each parameterised suite is a table of Case rows run by the one GivesSteps test.
 * Later tests check the steps themselves, the modifier order spec writes, the order voiceHints
 * lists phrases in, and which built-in command a custom phrase would shadow.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace padlark::voice_commands {
namespace {

// The static counter keeps ids unique across all calls: the first gives
// 00000000-0000-0000-0000-100000000001, the second ends in 100000000002, and so on, twelve digits
// in the last group.
CustomCommand command(const char* phrase, const char* action) {
    static int next = 0;
    return {"00000000-0000-0000-0000-" + std::to_string(100000000000 + ++next), phrase, action};
}

// Rows have no custom commands and commands switched on unless they say otherwise.
struct Case {
    const char* said;
    const char* steps;  // as the voice debug line describes them
    std::vector<CustomCommand> custom = {};
    bool commandsOn = true;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.said << '"'; }

class ParseVoice : public ::testing::TestWithParam<Case> {};

TEST_P(ParseVoice, GivesSteps) {
    const Case& c = GetParam();
    EXPECT_EQ(describeVoiceSteps(parseVoice(c.said, c.custom, c.commandsOn)), c.steps);
}

// A solo command such as copy that matches only as the whole utterance, so with please added it
// stays text; press with a modifier but no key also stays text, and new paragraph gives two New
// Paragraph steps.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ParseVoice,
    ::testing::Values(
        Case{"Copy that.", "ACTION(key:cmd+8 Copy)"},
        Case{"Scratch that", "DELETE"},
        Case{"hello world", "TEXT(hello world)"},
        Case{"Dear John, new paragraph thanks",
             "TEXT(Dear John) ACTION(key:return New Paragraph) ACTION(key:return New Paragraph) TEXT(thanks)"},
        Case{"press command shift 4", "ACTION(key:shift+cmd+21 Shift+Ctrl+4)"},
        Case{"press control see", "ACTION(key:ctrl+8 Ctrl+C)"},
        Case{"press enter", "ACTION(key:36 Enter)"},
        Case{"and presenter.", "TEXT(and) ACTION(key:36 Enter)"},
        Case{"press space bar", "ACTION(key:49 Space)"},
        Case{"press escape key", "ACTION(key:53 Escape)"},
        Case{"press left arrow", "ACTION(key:123 Left)"},
        Case{"press shift page down", "ACTION(key:shift+121 Page Down)"},
        Case{"press command", "TEXT(press command)"},
        Case{"press the button", "TEXT(press the button)"},
        Case{"copy that please", "TEXT(copy that please)"}));

// With commands off the utterance comes back as one TEXT step exactly as heard, spaces and
// punctuation included, mishearings uncorrected and custom phrases ignored; an empty utterance
// gives no steps.
INSTANTIATE_TEST_SUITE_P(
    CommandsOff, ParseVoice,
    ::testing::Values(
        Case{"press enter", "TEXT(press enter)", {}, false},
        Case{"and presenter.", "TEXT(and presenter.)", {}, false},
        Case{"Copy that.", "TEXT(Copy that.)", {}, false},
        Case{"  spaced  out ", "TEXT(  spaced  out )", {}, false},
        Case{"show desktop", "TEXT(show desktop)", {command("show desktop", "key:103")}, false},
        Case{"", "", {}, false}));

// Hit works as press, a repeated modifier counts once, modifiers may come before page keys, and
// the filler words key and arrow after other key names are swallowed; a press with no known key
// after it is kept as text, as the doubled press shows.
INSTANTIATE_TEST_SUITE_P(
    KeyPresses, ParseVoice,
    ::testing::Values(
        Case{"hit tab", "ACTION(key:48 Tab)"},
        Case{"Press Enter.", "ACTION(key:36 Enter)"},
        Case{"press F5", "ACTION(key:96 F5)"},
        Case{"press up", "ACTION(key:126 Up)"},
        Case{"press for", "ACTION(key:21 4)"},
        Case{"press command command t", "ACTION(key:cmd+17 Ctrl+T)"},
        Case{"press option control shift a", "ACTION(key:ctrl+alt+shift+0 Ctrl+Alt+Shift+A)"},
        Case{"press command page up", "ACTION(key:cmd+116 Page Up)"},
        // The page keys take no filler word.
        Case{"press page up arrow", "ACTION(key:116 Page Up) TEXT(arrow)"},
        Case{"press page", "TEXT(press page)"},
        Case{"press page left", "TEXT(press page left)"},
        Case{"press arrow", "TEXT(press arrow)"},
        Case{"press spacebar key", "ACTION(key:49 Space)"},
        Case{"press space bar key", "ACTION(key:49 Space)"},
        Case{"press", "TEXT(press)"},
        Case{"press press enter", "TEXT(press) ACTION(key:36 Enter)"},
        Case{"type this, press enter, then more", "TEXT(type this) ACTION(key:36 Enter) TEXT(then more)"},
        // Corrected mishearings.
        Case{"pressed enter", "ACTION(key:36 Enter)"},
        Case{"Presses Tab", "ACTION(key:48 Tab)"},
        Case{"prez command t", "ACTION(key:cmd+17 Ctrl+T)"},
        Case{"and Pressenter!! ", "TEXT(and) ACTION(key:36 Enter)"},
        Case{"the presenter slides", "TEXT(the presenter slides)"},
        Case{"I pressed the button", "TEXT(I pressed the button)"}));

// A whitespace-only utterance stays one TEXT step as heard, yet inside ordinary text runs of
// spaces collapse to one; before an inline command trailing commas, semicolons and colons are cut
// while question marks and dots stay.
INSTANTIATE_TEST_SUITE_P(
    TextAndInlineCommands, ParseVoice,
    ::testing::Values(
        Case{"", ""},
        Case{"   ", "TEXT(   )"},
        Case{"Delete that.", "DELETE"},
        Case{"delete that please", "TEXT(delete that please)"},
        Case{"UNDO!", "ACTION(key:cmd+6 Undo)"},
        Case{"close window", "ACTION(key:cmd+13 Close)"},
        Case{"scroll down", "ACTION(key:121 Page Down)"},
        Case{"hello, new line world", "TEXT(hello) ACTION(key:return New Line) TEXT(world)"},
        Case{"Really? new line", "TEXT(Really?) ACTION(key:return New Line)"},
        Case{"one; two: three,;: new line", "TEXT(one; two: three) ACTION(key:return New Line)"},
        Case{"new line", "ACTION(key:return New Line)"},
        Case{", new line", "ACTION(key:return New Line)"},
        Case{"hello  there ,  friend", "TEXT(hello there , friend)"},
        Case{"well... new paragraph", "TEXT(well...) ACTION(key:return New Paragraph) ACTION(key:return New Paragraph)"}));

// Custom titles are the phrase as typed, in curly quotes and with its spaces; the undo and scratch
// that rows show a custom phrase said alone also replaces those built-ins.
INSTANTIATE_TEST_SUITE_P(
    CustomCommands, ParseVoice,
    ::testing::Values(
        Case{"show desktop.", "ACTION(key:103 “Show Desktop!”)", {command("Show Desktop!", "key:103")}},
        Case{"please show desktop now", "TEXT(please) ACTION(key:103 “Show Desktop!”) TEXT(now)",
             {command("Show Desktop!", "key:103")}},
        Case{"undo", "ACTION(shell:my-undo “undo”)", {command("undo", "shell:my-undo")}},
        Case{"scratch that", "ACTION(key:51 “Scratch that”)", {command("Scratch that", "key:51")}},
        // Longer phrases are tried first inside a sentence, whatever the stored order.
        Case{"please open mail now", "TEXT(please) ACTION(shell:mail “open mail”) TEXT(now)",
             {command("open", "shell:open"), command("open mail", "shell:mail")}},
        Case{"open it", "ACTION(shell:open “open”) TEXT(it)",
             {command("open", "shell:open"), command("open mail", "shell:mail")}},
        // Equal phrases: the first stored wins, alone and inside a sentence.
        Case{"lights", "ACTION(shell:a “Lights”)", {command("Lights", "shell:a"), command("lights", "shell:b")}},
        Case{"the lights", "TEXT(the) ACTION(shell:a “Lights”)",
             {command("Lights", "shell:a"), command("lights", "shell:b")}},
        // Built-in key presses and inline commands come before custom phrases inside a sentence,
        // but a custom command said alone wins.
        Case{"ok press enter", "TEXT(ok) ACTION(key:36 Enter)", {command("press enter", "shell:x")}},
        Case{"press enter", "ACTION(shell:x “press enter”)", {command("press enter", "shell:x")}},
        Case{"new line", "ACTION(shell:x “New Line”)", {command("New Line", "shell:x")}},
        Case{"a new line b", "TEXT(a) ACTION(key:return New Line) TEXT(b)", {command("New Line", "shell:x")}},
        // Phrases that cannot be said never match.
        Case{"...", "TEXT(...)", {command("   ", "shell:x")}},
        Case{"hello", "TEXT(hello)", {command("", "shell:x")}},
        // Punctuation is not part of the words, and matching is Unicode-aware.
        Case{"say good-bye!", "TEXT(say) ACTION(shell:bye “Good-bye”)", {command("Good-bye", "shell:bye")}},
        Case{"CAFÉ.", "ACTION(shell:c “Café”)", {command("Café", "shell:c")}},
        Case{"«Straße» bitte", "ACTION(shell:s “straße”) TEXT(bitte)", {command("straße", "shell:s")}},
        Case{"show   desktop", "ACTION(key:103 “ show  desktop ”)", {command(" show  desktop ", "key:103")}}));

// Action and title are separate fields of VoiceStep: a custom step's title is its phrase in curly
// quotes, and scratch that without custom commands is the delete-last step, not an action.
TEST(ParseVoiceSteps, CarryActionAndTitleSeparately) {
    const std::vector<CustomCommand> custom{command("run it", "shell:echo a b")};
    const std::vector<VoiceStep> steps = parseVoice("run it", custom, true);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], VoiceStep::makeAction("shell:echo a b", "“run it”"));
    EXPECT_EQ(parseVoice("scratch that", {}, true), std::vector<VoiceStep>{VoiceStep::makeDeleteLast()});
}

struct ModifiersCase {
    std::vector<std::string_view> modifiers;
    int code;
    const char* action;
};

// Whatever order modifiers are given in, spec writes each once in the order ctrl, alt, shift, cmd,
// then the code; with none the action is key followed by the code alone.
TEST(KeyActionFromModifiers, CanonicalModifierOrder) {
    const std::vector<ModifiersCase> cases{
        {{"cmd", "shift"}, 21, "key:shift+cmd+21"},
        {{}, 36, "key:36"},
        {{"cmd", "shift", "alt", "ctrl"}, 0, "key:ctrl+alt+shift+cmd+0"},
        {{"cmd", "cmd"}, 17, "key:cmd+17"},
    };
    for (const ModifiersCase& c : cases) EXPECT_EQ(spec(c.modifiers, c.code), c.action);
}

// Press phrases lead, with scratch that at index 13; from index 14 every phrase of every
// SoloCommand follows in order, and the list of 39 entries ends with mission control.
TEST(VoiceHints, PressPhrasesThenEverySoloPhrase) {
    const auto hints = voiceHints();
    ASSERT_EQ(hints.size(), 39u);
    EXPECT_EQ(hints[0], "press enter");
    EXPECT_EQ(hints[9], "press right");
    EXPECT_EQ(hints[13], "scratch that");
    // No modifier on its own.
    for (std::string_view h : hints) EXPECT_TRUE(h != "press command" && h != "press shift") << h;
    std::size_t at = 14;
    for (const SoloCommand& solo : soloCommands()) {
        for (std::string_view phrase : solo.phrases) EXPECT_EQ(hints[at++], phrase);
    }
    EXPECT_EQ(hints.back(), "mission control");
}

// The phrase is normalised as speech is, so case, punctuation and repeated spaces don't matter,
// but it must equal a built-in saying whole: undo it gives nullopt, as do blank phrases.
TEST(BuiltInCommandSaying, NamesTheBuiltInCommandAPhraseWouldTakeOver) {
    struct Said {
        const char* phrase;
        std::optional<std::string> title;
    };
    const Said cases[] = {
        {"undo", "Undo"},
        {"  Undo! ", "Undo"},
        {"mission control", "Overview"},
        {"new   line", "New Line"},
        {"scratch that", "Delete That"},
        {"undo it", std::nullopt},
        {"show desktop", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Said& c : cases) {
        SCOPED_TRACE(c.phrase);
        EXPECT_EQ(builtInCommandSaying(c.phrase), c.title);
    }
}

}  // namespace
}  // namespace padlark::voice_commands
