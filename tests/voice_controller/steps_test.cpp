// Carrying out steps: where spaces go, what lastTyped holds, how much a delete removes, which
// messages are shown; typing in chunks of 16 UTF-16 units.
#include <gtest/gtest.h>

#include "platform/sim/sim_platform.h"
#include "voice/controller/voice_controller_steps.h"

namespace padlark::voice {
namespace {

using voice_commands::VoiceStep;

// Records every call in order as one string, so a case can compare the whole sequence at once.
// Typed text is wrapped as "type[...]" so that a trailing space is visible and typed text cannot
// be mistaken for an action string.
class Recorder final : public StepTarget {
public:
    void typeText(const std::string& utf8) override { done.push_back("type[" + utf8 + "]"); }
    // An action is recorded by its action string as given; the title does not reach the target and
    // appears only in the returned messages.
    void runAction(const char* action) override { done.push_back(action); }
    std::vector<std::string> done;
};

// Short builders keep the case table below on one line per step.
VoiceStep text(const char* t) { return VoiceStep::makeText(t); }
VoiceStep action(const char* a, const char* title) { return VoiceStep::makeAction(a, title); }

TEST(VoiceSteps, SpacesLastTypedAndMessages) {
    // lastTypedBefore stands for what an earlier run typed, which a delete step removes;
    // lastTypedAfter is what the next delete would remove.
    struct Case {
        const char* name;
        std::vector<VoiceStep> steps;
        std::string lastTypedBefore;
        std::vector<std::string> done;
        std::string lastTypedAfter;
        std::vector<std::string> messages;
    };
    const VoiceStep del = VoiceStep::makeDeleteLast();
    // Deletes press key:delete once per character of lastTyped, and the message trims spaces from
    // both ends. For example, "hello " is 6 characters, so 6 deletes and "Deleted “hello”". "
    // two\nlines \t" is space, t, w, o, newline, l, i, n, e, s, space, tab: 12 deletes, with the
    // newline kept in the message. An empty lastTyped presses nothing.
    const std::vector<Case> cases = {
        {"single text gets one trailing space", {text("hello")}, "", {"type[hello ]"}, "hello ", {}},
        {"text, action, text: only the last text gets the space",
         {text("a"), action("key:36", "Return"), text("b")}, "", {"type[a]", "key:36", "type[b ]"}, "b ", {"Return"}},
        {"text, action: no space anywhere", {text("a"), action("key:36", "Return")}, "", {"type[a]", "key:36"}, "a",
         {"Return"}},
        {"the same title twice in a row is shown once",
         {action("key:return", "New Paragraph"), action("key:return", "New Paragraph")}, "x",
         {"key:return", "key:return"}, "x", {"New Paragraph"}},
        {"the same title separated by another is shown twice",
         {action("key:1", "Save"), action("key:6", "Undo"), action("key:1", "Save")}, "",
         {"key:1", "key:6", "key:1"}, "", {"Save", "Undo", "Save"}},
        {"delete removes what was typed, counted in characters", {del}, "hello ",
         std::vector<std::string>(6, "key:delete"), "", {"Deleted \u201Chello\u201D"}},
        {"a combining accent and a family emoji are one character each", {del},
         "e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467", {"key:delete", "key:delete"}, "",
         {"Deleted \u201Ce\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\u201D"}},
        {"line breaks stay in the message, spaces go", {del}, " two\nlines \t", std::vector<std::string>(12, "key:delete"),
         "", {"Deleted \u201Ctwo\nlines\u201D"}},
        {"nothing to delete", {del}, "", {}, "", {"Nothing to delete"}},
        {"delete messages are not de-duplicated", {del, del}, "", {}, "", {"Nothing to delete", "Nothing to delete"}},
        {"text after a delete is what the next delete removes", {del, text("new")}, "old ",
         {"key:delete", "key:delete", "key:delete", "key:delete", "type[new ]"}, "new ", {"Deleted \u201Cold\u201D"}},
    };
    // Each case gets a fresh Recorder, and SCOPED_TRACE names the failing case in any assertion
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        // lastTyped is passed by reference: runVoiceSteps reads it for deletes and rewrites it
        // after typing, so it is checked after the call.
        std::string lastTyped = c.lastTypedBefore;
        const std::vector<std::string> messages = runVoiceSteps(c.steps, lastTyped, r);
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(lastTyped, c.lastTypedAfter);
        EXPECT_EQ(messages, c.messages);
    }
    // joinMessages separates messages with a space, a middle dot and a space; an empty list joins
    // to an empty string.
    EXPECT_EQ(joinMessages({"Copy", "Return", "Deleted \u201Cx\u201D"}),
              "Copy \u00B7 Return \u00B7 Deleted \u201Cx\u201D");
    EXPECT_EQ(joinMessages({}), "");
}

// SimPlatform records each typed chunk as one effect. The lambda clears the effects first, so the
// chunks counted are only those from the current call.
TEST(VoiceTyping, ChunksOfSixteenUtf16Units) {
    platform::sim::SimPlatform sim;
    auto typed = [&](const std::string& utf8) {
        sim.effects.clear();
        typeInChunks(utf8, sim.desktop);
        std::vector<std::string> chunks;
        for (const auto& e : sim.effects) chunks.push_back(e.text);
        return chunks;
    };
    // 40 ASCII letters are 40 UTF-16 units: 16, 16, then the remaining 8.
    const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    EXPECT_EQ(typed(forty), (std::vector<std::string>{"abcdefghijklmnop", "qrstuvwxyzABCDEF", "GHIJKLMN"}));
    // Exactly 32 units fill two chunks and leave no empty third chunk.
    EXPECT_EQ(typed(forty.substr(0, 32)), (std::vector<std::string>{"abcdefghijklmnop", "qrstuvwxyzABCDEF"}));
    EXPECT_TRUE(typed("").empty());
    // Two-byte and three-byte characters are one unit each.
    EXPECT_EQ(typed("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC!"),
              (std::vector<std::string>{"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u20AC\u20AC\u20AC\u20AC"
                                        "\u20AC\u20AC\u20AC\u20AC",
                                        "!"}));
    // A character outside the basic plane is two units and is never cut in half: 15 letters and
    // an emoji would make 17, so the emoji starts the next chunk.
    EXPECT_EQ(typed("abcdefghijklmno\U0001F600z"),
              (std::vector<std::string>{"abcdefghijklmno", "\U0001F600z"}));
    // 14 letters plus an emoji of two units make exactly 16, so the emoji still fits in the first
    // chunk and only "z" moves on.
    EXPECT_EQ(typed("abcdefghijklmn\U0001F600z"), (std::vector<std::string>{"abcdefghijklmn\U0001F600", "z"}));
}

// countCharacters counts what a reader sees as one character, not code points or bytes. The two
// regional-indicator code points of a flag count as 1, and "a", CR LF, "b" count as 3.
TEST(VoiceTyping, CountsCharacters) {
    EXPECT_EQ(countCharacters(""), 0);
    EXPECT_EQ(countCharacters("hello "), 6);
    EXPECT_EQ(countCharacters("\U0001F1EB\U0001F1F7"), 1);  // a flag: two code points
    EXPECT_EQ(countCharacters("a\r\nb"), 3);                // CR LF is one character
}

}  // namespace
}  // namespace padlark::voice
