// The engine's configuration reader against real files.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine_state.h"
#include "platform/sim/sim_platform.h"

namespace padlark::engine {
namespace {

namespace fs = std::filesystem;

// Each test gets the simulated platform, freshly reset engine globals, and a config file in a
// per-process temporary directory, so concurrent test processes never share a file.
class EngineConfig : public ::testing::Test {
protected:
    void SetUp() override {
        sim.install();
        engine_reset_for_tests();
        dir = fs::temp_directory_path() / ("padlark-config-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / "config").string();
    }
    void TearDown() override {
        engine_reset_for_tests();
        fs::remove_all(dir);
    }

    // Writes the text to the file, reads it and returns what the reader wrote to stderr.
    std::string load(const std::string& text) {
        // Binary mode writes the bytes unchanged, and trunc replaces the previous text. The
        // temporary stream closes at the end of this statement, so the file is complete before
        // load_config opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        testing::internal::CaptureStderr();
        load_config(path.c_str());
        return testing::internal::GetCapturedStderr();
    }

    // Key lines before any header land in profile 788, so most tests read their results here.
    profile* p788() { return profile_for(788, 0); }

    platform::sim::SimPlatform sim;
    fs::path dir;
    std::string path;
};

// Finds a rule slot by its key name. An unknown name fails the test and falls back to slot 0 so
// the test can go on.
int slot(const char* key) {
    for (int i = 0; i < kRuleSlotCount; ++i)
        if (std::strcmp(rule_slot_key[i], key) == 0) return i;
    ADD_FAILURE() << "no rule slot " << key;
    return 0;
}

// Any trailing whitespace goes, \r, \n, \v and \f included. An all-whitespace or empty line trims
// to empty.
TEST(EngineTrim, TrailingWhitespaceThenLeadingSpacesAndTabs) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b \t\r\n", "a b"},
        {"\t\tkey = v\v\f", "key = v"},
        {"\va", "\va"},  // only spaces and tabs are removed in front
        {" \t \r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // trim works in place and returns a pointer into its argument, so each input is first
        // copied into a writable buffer.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        EXPECT_STREQ(trim(buffer), c.out) << "input: '" << c.in << "'";
    }
}

// A # starts a comment only when whitespace of some kind comes right before it, and only the first
// # is looked at. If the first # sits inside a word, the rest of the line is kept, later hashes
// included.
TEST_F(EngineConfig, CommentsCutOnlyAtTheFirstHashWhenItStartsAWord) {
    struct Case {
        const char* line;
        const char* up;
    } cases[] = {
        {"up = key:up # arrow", "key:up"},
        {"up = key:up\t# tab before the hash", "key:up"},
        {"up = key:up\r# any whitespace counts", "key:up"},
        {"up = shell:echo a#b # note", "shell:echo a#b # note"},  // the first "#" follows "a"
        {"up = a#b", "a#b"},
        {"up = key:up ##", "key:up"},
    };
    for (const Case& c : cases) {
        engine_reset_for_tests();
        EXPECT_EQ(load(std::string(c.line) + "\n"), "");
        ASSERT_NE(p788(), nullptr) << c.line;
        EXPECT_STREQ(action_text(p788()->zone[kUp]), c.up) << c.line;
    }
}

// Blank lines, all-whitespace lines and comments never open the default profile.
TEST_F(EngineConfig, CommentsAndBlankLinesCreateNoProfile) {
    EXPECT_EQ(load("#comment\n   # indented comment\n\n \t \n"), "");
    EXPECT_EQ(g.nprof, 0);
}

// Even a line the reader cannot use creates profile 788, with built-in defaults such as a 220 ms
// tap limit and tap on the click button. Setting one key leaves the others, like
// momentum_decay_ms, at their defaults.
TEST_F(EngineConfig, AnyLineBeforeAHeaderCreatesProfile788WithBuiltInDefaults) {
    load("not a key line\n");
    ASSERT_EQ(g.nprof, 1);
    profile* p = p788();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tap_max_ms, 220);
    EXPECT_EQ(p->momentum, 1);
    EXPECT_STREQ(action_text(p->button[kClick]), "tap");
    EXPECT_EQ(p->zone[kCenter], nullptr);

    engine_reset_for_tests();
    load("momentum = 0\n");
    ASSERT_NE(p788(), nullptr);
    EXPECT_EQ(p788()->momentum, 0);
    EXPECT_EQ(p788()->momentum_decay_ms, 325);
}

// Numbers are read as a plain decimal prefix. Trailing text, a comma, or the x of 0x ends the
// number. inf, nan, a lone dot and an empty value give 0. Out-of-range doubles become plus or
// minus HUGE_VAL, or 0 on underflow. Integer fields drop the fraction, read words as 0 and clamp
// to the int32 range.
TEST_F(EngineConfig, NumbersAreDecimalPrefixesThatNeverOverflow) {
    struct Case {
        const char* line;
        // Member pointers let one table cover both double and int32 fields; each row sets exactly
        // one of them.
        double profile::* real;
        std::int32_t profile::* integer;
        double expected;
    } cases[] = {
        {"tap_max_ms = 250ms", &profile::tap_max_ms, nullptr, 250},
        {"tap_max_ms = -1.5e2", &profile::tap_max_ms, nullptr, -150},
        {"tap_max_ms =   .5", &profile::tap_max_ms, nullptr, 0.5},
        {"tap_max_ms = 1.e1x", &profile::tap_max_ms, nullptr, 10},
        {"tap_max_ms = 1,5", &profile::tap_max_ms, nullptr, 1},
        {"tap_max_ms = 0x10", &profile::tap_max_ms, nullptr, 0},
        {"tap_max_ms = inf", &profile::tap_max_ms, nullptr, 0},
        {"tap_max_ms = nan", &profile::tap_max_ms, nullptr, 0},
        {"tap_max_ms = .", &profile::tap_max_ms, nullptr, 0},
        {"tap_max_ms =", &profile::tap_max_ms, nullptr, 0},
        {"tap_max_ms = 1e999", &profile::tap_max_ms, nullptr, HUGE_VAL},
        {"tap_max_ms = -1e999", &profile::tap_max_ms, nullptr, -HUGE_VAL},
        {"tap_max_ms = 1e-999", &profile::tap_max_ms, nullptr, 0},
        {"double_tap = yes", nullptr, &profile::double_tap, 0},
        {"double_tap = 1.5", nullptr, &profile::double_tap, 1},
        {"double_tap = -2", nullptr, &profile::double_tap, -2},
        {"scroll_lines = +7", nullptr, &profile::scroll_lines, 7},
        {"scroll_lines = 2147483647", nullptr, &profile::scroll_lines, INT32_MAX},
        {"scroll_lines = 2147483648", nullptr, &profile::scroll_lines, INT32_MAX},
        {"scroll_lines = 99999999999999999999999999", nullptr, &profile::scroll_lines, INT32_MAX},
        {"scroll_lines = -2147483648", nullptr, &profile::scroll_lines, INT32_MIN},
        {"scroll_lines = -99999999999999999999999999", nullptr, &profile::scroll_lines, INT32_MIN},
    };
    for (const Case& c : cases) {
        engine_reset_for_tests();
        EXPECT_EQ(load(std::string(c.line) + "\n"), "") << c.line;
        ASSERT_NE(p788(), nullptr);
        if (c.real)
            EXPECT_EQ(p788()->*c.real, c.expected) << c.line;
        else
            EXPECT_EQ(p788()->*c.integer, c.expected) << c.line;
    }
}

// A reader that followed LC_NUMERIC would stop at the period under a decimal-comma locale and read
// 0.
TEST_F(EngineConfig, NumbersIgnoreTheProcessLocale) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* l : locales)
        if (std::setlocale(LC_NUMERIC, l)) {
            chosen = l;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    load("tap_max_move = 0.06\n");
    // The locale is restored before any ASSERT can end the test, so later tests keep the original
    // one.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_NE(p788(), nullptr);
    EXPECT_EQ(p788()->tap_max_move, 0.06) << chosen;
}

// Either spelling writes the same field, so the second reading's values replace the first's.
TEST_F(EngineConfig, AliasesSetTheSameField) {
    load("center_size = 0.3\nclockwise_down = 0\n");
    EXPECT_EQ(p788()->center_radius, 0.3);
    EXPECT_EQ(p788()->clockwise_scrolls_down, 0);
    load("center_radius = 0.4\nclockwise_scrolls_down = 1\n");
    EXPECT_EQ(p788()->center_radius, 0.4);
    EXPECT_EQ(p788()->clockwise_scrolls_down, 1);
}

// Everything after the first = is the value, spaces and later = signs included. An empty value is
// stored as an empty action, not as none.
TEST_F(EngineConfig, ActionsKeepTheWholeValueAndEmptyMeansNone) {
    load("[614]\ncenter = key:cmd+space\nbutton_siri =\nswipe_left = shell:echo a = b\n");
    profile* p = profile_for(614, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(action_text(p->zone[kCenter]), "key:cmd+space");
    EXPECT_STREQ(action_text(p->button[kSiri]), "");
    EXPECT_STREQ(action_text(p->swipe_left), "shell:echo a = b");
}

// This key writes one engine-wide global rather than a profile field, so the last section to set
// it decides. Its number is kept as written, 7 included.
TEST_F(EngineConfig, HidePointerWhileScrollingIsEngineWideAndTheLastOneWins) {
    g.hideWhileScrolling = 1;
    EXPECT_EQ(load("[614]\nhide_pointer_while_scrolling = 0\n[788]\nhide_pointer_while_scrolling = 7\n"), "");
    EXPECT_EQ(g.hideWhileScrolling, 7);
    load("[621]\nhide_pointer_while_scrolling = 0\n");
    EXPECT_EQ(g.hideWhileScrolling, 0);
}

// Key names are matched case-sensitively. Unknown keys are reported in plain sections only, and a
// key with no rule slot inside an app section is dropped silently.
TEST_F(EngineConfig, UnknownKeysAreReportedOnlyInProfileSections) {
    EXPECT_EQ(load("[614]\nTap_Max_Ms = 5\nflip_y = 1\n[614 app=x]\nbogus = 1\ntap_max_ms = 9\n"),
              "config: unknown key 'Tap_Max_Ms'\n");
    profile* p = profile_for(614, 0);
    EXPECT_EQ(p->flip_y, 1);
    EXPECT_EQ(p->tap_max_ms, 220);  // the app section's tap_max_ms is not a rule slot
}

// A file that cannot be opened yields one message and leaves the profiles as the last reading left
// them.
TEST_F(EngineConfig, MissingFileIsReportedAndChangesNothing) {
    load("[614]\ntap_max_ms = 111\n");
    std::string missing = (dir / "nope").string();
    testing::internal::CaptureStderr();
    load_config(missing.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no config at " + missing + "\n");
    EXPECT_EQ(g.nprof, 1);
    EXPECT_EQ(profile_for(614, 0)->tap_max_ms, 111);
}

TEST_F(EngineConfig, AbsentKeysKeepTheirPreviousValues) {
    load("[614]\ntap_max_ms = 111\nup = key:a\n");
    load("[614]\nsettle_ms = 10\n");
    profile* p = profile_for(614, 0);
    EXPECT_EQ(p->tap_max_ms, 111);
    EXPECT_STREQ(action_text(p->zone[kUp]), "key:a");
    EXPECT_EQ(p->settle_ms, 10);
}

// Reading the same text twice still gives one rule, so a plain header clears the profile's rules
// before the app sections after it add theirs.
TEST_F(EngineConfig, AppSectionsBuildRulesThatAPlainHeaderResetsOnReload) {
    const std::string text = "[788]\n[788 app=com.example.Editor]\ncenter = key:return\nbutton_siri =\n";
    for (int reading = 0; reading < 2; ++reading) {
        load(text);
        profile* p = p788();
        ASSERT_EQ(p->nrules, 1) << "reading " << reading;
        const app_rule& r = p->rules[0];
        EXPECT_STREQ(r.bundle, "com.example.Editor");
        EXPECT_STREQ(action_text(r.slot[kSlotCenter]), "key:return");
        EXPECT_STREQ(action_text(r.slot[slot("button_siri")]), "");  // set to nothing, not absent
        EXPECT_EQ(r.slot[slot("up")], nullptr);
        EXPECT_EQ(r.slot[slot("swipe_left")], nullptr);
        EXPECT_EQ(p->zone[kCenter], nullptr);  // the profile itself is untouched
    }
    // Without a plain header the rules of the previous reading stay and new ones are appended.
    load("[788 app=com.example.Other]\n");
    EXPECT_EQ(p788()->nrules, 2);
}

// The bundle is the text after the first app= up to a ], a space or a tab. It may be empty and is
// cut to 127 bytes.
TEST_F(EngineConfig, BundleStopsAtBracketSpaceOrTabAndKeeps127Bytes) {
    const std::string longBundle(200, 'b');
    struct Case {
        std::string header;
        std::string bundle;
    } cases[] = {
        {"[614 app=com.example.One\tx]", "com.example.One"},
        {"[614 app=com.example.Two x]", "com.example.Two"},
        {"[614 app=com.example.Three]", "com.example.Three"},
        {"[614 bundle app=a app=b]", "a"},
        {"[614 app=]", ""},
        {"[614 app=" + longBundle + "]", longBundle.substr(0, 127)},
    };
    for (const Case& c : cases) {
        engine_reset_for_tests();
        load(c.header + "\n");
        profile* p = profile_for(614, 0);
        ASSERT_NE(p, nullptr) << c.header;
        ASSERT_EQ(p->nrules, 1) << c.header;
        EXPECT_EQ(std::string(p->rules[0].bundle), c.bundle) << c.header;
    }
}

// The id is read like an integer key: leading space and a sign are allowed, anything else gives 0,
// and overflow clamps to INT32_MAX.
TEST_F(EngineConfig, SectionIdsAcceptSpaceAndSignAndDefaultToZero) {
    struct Case {
        const char* header;
        std::int32_t pid;
    } cases[] = {{"[ 614]", 614}, {"[+621 app=x]", 621}, {"[-5]", -5}, {"[abc]", 0}, {"[]", 0},
                 {"[99999999999]", INT32_MAX}};
    for (const Case& c : cases) {
        engine_reset_for_tests();
        load(std::string(c.header) + "\ntap_max_ms = 1\n");
        ASSERT_EQ(g.nprof, 1) << c.header;
        EXPECT_EQ(g.prof[0].pid, c.pid) << c.header;
    }
}

// The UTF-8 byte order mark is dropped, so the header is recognised and its key applies with
// nothing written to stderr.
TEST_F(EngineConfig, AByteOrderMarkBeforeTheFirstHeaderIsSkipped) {
    EXPECT_EQ(load("\xEF\xBB\xBF[614]\ntap_max_ms = 5\n"), "");
    ASSERT_EQ(g.nprof, 1);
    EXPECT_EQ(g.prof[0].pid, 614);
    EXPECT_EQ(g.prof[0].tap_max_ms, 5);
}

// The first 24 app sections fill the rule table. Key lines under the 25th header change neither a
// rule nor the profile, and they produce no warning.
TEST_F(EngineConfig, TheTwentyFifthAppSectionIsIgnored) {
    std::string text = "[614]\n";
    for (int i = 0; i < 25; ++i) text += "[614 app=app" + std::to_string(i) + "]\ncenter = key:" + std::to_string(i) + "\n";
    text += "tap_max_ms = 5\n";  // still inside the ignored 25th section
    EXPECT_EQ(load(text), "");
    profile* p = profile_for(614, 0);
    ASSERT_EQ(p->nrules, kMaxRules);
    EXPECT_STREQ(p->rules[23].bundle, "app23");
    EXPECT_STREQ(action_text(p->rules[23].slot[kSlotCenter]), "key:23");
    EXPECT_EQ(p->tap_max_ms, 220);
}

TEST_F(EngineConfig, ANinthProfileIsIgnoredWithItsKeys) {
    std::string text;
    // Each section also holds an unknown key, so counting the warnings shows which sections were
    // read.
    for (int id = 1; id <= 9; ++id) text += "[" + std::to_string(id) + "]\ntap_max_ms = " + std::to_string(id) + "\nbogus = 1\n";
    std::string err = load(text);
    EXPECT_EQ(g.nprof, kMaxProfiles);
    EXPECT_EQ(profile_for(9, 0), nullptr);
    EXPECT_EQ(profile_for(8, 0)->tap_max_ms, 8);
    // Eight warnings, none from the ignored section.
    std::size_t count = 0;
    for (std::size_t at = err.find("unknown key"); at != std::string::npos; at = err.find("unknown key", at + 1)) ++count;
    EXPECT_EQ(count, 8u);
}

// Lines are read 2047 bytes at a time. "up = " takes 5 of them, and the remaining 958 x's arrive
// as a piece of their own.
TEST_F(EngineConfig, LongLinesAreReadInPiecesOf2047Bytes) {
    std::string value(3000, 'x');
    std::string err = load("up = " + value + "\nmomentum = 0\n");
    EXPECT_EQ(err, "");  // the second piece has no "=" and is skipped
    ASSERT_NE(p788(), nullptr);
    EXPECT_EQ(std::strlen(action_text(p788()->zone[kUp])), 2047u - 5u);
    EXPECT_EQ(p788()->momentum, 0);

    // A piece that happens to hold "=" is a key line of its own.
    err = load("up = " + std::string(2042, 'y') + "tail = 1\n");
    // 5 + 2042 bytes fill the first piece exactly, so "tail = 1" starts the next piece and is read
    // as its own key line under profile 788.
    EXPECT_EQ(err, "config: unknown key 'tail'\n");
}

// The NUL ends the first line where it stands, so the text after it is dropped. The invalid bytes
// only cause an unknown-key warning, and the following line is still read.
TEST_F(EngineConfig, BinaryBytesNeitherCrashNorLeakIntoOtherLines) {
    std::string text = "up = key:up";
    text += '\0';
    text += "garbage\n\xff\xfe = \x01\nmomentum = 0\n";
    std::string err = load(text);
    EXPECT_EQ(err, "config: unknown key '\xff\xfe'\n");
    EXPECT_STREQ(action_text(p788()->zone[kUp]), "key:up");
    EXPECT_EQ(p788()->momentum, 0);
}

// Sections alternate between app rules spread over ids 0 to 9 and a thousand plain ids. With
// either mix, neither the profile count nor any rule count may pass its table size.
TEST_F(EngineConfig, AThousandSectionsStayWithinTheTables) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "[" + std::to_string(i % 10) + " app=a" + std::to_string(i) + "]\ncenter = x\n[" + std::to_string(i) + "]\nup = y\n";
    load(text);
    EXPECT_EQ(g.nprof, kMaxProfiles);
    for (int i = 0; i < g.nprof; ++i) EXPECT_LE(g.prof[i].nrules, kMaxRules);
}

}  // namespace
}  // namespace padlark::engine
