/*
 * Checks how a profile's app sections pick actions from the frontmost application's id on the
 * simulated workspace, and at what moment that id is read.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace padlark::testing {
namespace {

class RulesTest : public EngineTest {};

TEST_F(RulesTest, RuleFollowsTheFrontmostApplication) {
    // The plain section sets centre and up. The next three sections are rules for the same remote:
    // one differs from the first only in case, and one is a prefix of the first.
    ASSERT_EQ(start("[788]\ncenter = key:up\nup = key:down\n"
                    "[788 app=org.videolan.vlc]\ncenter = key:space\nbutton_menu =\n"
                    "[788 app=ORG.VIDEOLAN.VLC]\ncenter = key:return\n"
                    "[788 app=org.videolan]\nup = key:left\n"),
              0);
    const engine::profile& p = *engine::profile_for(788, 0);
    struct Case {
        const char* front;
        int slot;
        const char* action;
    } cases[] = {
        {"org.VideoLAN.VLC", engine::kSlotCenter, "key:space"},  // case ignored, first rule wins
        {"org.VideoLAN.VLC", engine::kUp, "key:down"},        // unset slot: the profile's
        {"org.VideoLAN.VLC", engine::kSlotButtonClick + int{engine::kMenu}, ""},  // set empty: no action
        {"org.videolan.vlc.extra", engine::kSlotCenter, "key:up"},  // whole ids only
        {"org.videolan", engine::kUp, "key:left"},
        {"", engine::kSlotCenter, "key:up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.front) + " slot " + std::to_string(c.slot));
        sim.workspace.front = c.front;
        // rule_now reads the front id set just above, and resolve_slot falls back from the rule to
        // the profile. The result is never null, even for a slot set to empty.
        engine::Action a = engine::resolve_slot(p, engine::rule_now(p), c.slot);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(engine::action_text(a), c.action);
    }
}

TEST_F(RulesTest, ProfileWithoutRulesNeverAsksForTheFrontmostApplication) {
    ASSERT_EQ(start("[788]\nup = key:up\nsettle_ms = 10\n"), 0);
    attach(1, 788);
    frame(1, 1, 0.5, 0.9);
    at(50);
    frame(1, 0, 0, 0);
    at(200);
    // The profile has no app sections, so effects are posted without a single front query.
    EXPECT_EQ(sim.workspace.front_queries, 0);
    EXPECT_FALSE(effects().empty());
}

TEST_F(RulesTest, TapKeepsTheActionOfTheApplicationInFrontWhenRecognised) {
    ASSERT_EQ(start("[788]\nup = key:up\nsettle_ms = 90\n[788 app=a.b]\nup = key:space\n"), 0);
    attach(1, 788);
    sim.workspace.front = "a.b";
    frame(1, 1, 0.5, 0.9);
    at(50);
    frame(1, 0, 0, 0);
    sim.workspace.front = "c.d";  // another app comes to the front while the tap settles
    at(300);
    // The space key of the a.b rule is posted, so the rule was fixed while a.b was in front, not
    // when the settling finished.
    EXPECT_EQ(effects(), (std::vector<std::string>{"140 key down 49 flags=0x0", "140 key up 49 flags=0x0"}));
}

}  // namespace
}  // namespace padlark::testing
