// The application's reader, the writer and the number format.
#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

#include "settings/config_format.h"
#include "settings/remote_models.h"

namespace padlark::settings {
namespace {

using Rules = std::map<int, std::vector<AppRule>>;

// The writer starts every file with this line, so a file written from no profiles and no rules is
// this line alone.
const std::string kHeader =
    "# Padlark settings - written by the Padlark app. Change these in the app's Settings window.\n";

// Returns a marker instead of throwing when the profile or key is absent, so a failing check
// prints a readable mismatch, such as "<no key>" against "key:up".
std::string value(const ParsedConfig& c, int id, const std::string& key) {
    auto p = c.profiles.find(id);
    if (p == c.profiles.end()) return "<no profile>";
    auto v = p->second.find(key);
    return v == p->second.end() ? "<no key>" : v->second;
}

// Values are rounded to three decimals, then trailing zeros and a trailing point are dropped:
// 1.23456 becomes "1.235", 12.30 becomes "12.3" and 0.0004 rounds to "0". Negative zero comes out
// as "0", not "-0", and 2e9 is written in full, never in exponent form.
TEST(Fmt, WholeNumbersPlainOthersWithAtMostThreeDecimals) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0.06, "0.06"},   {200.0, "200"},     {0.95, "0.95"},          {1.5, "1.5"},
        {0.1234, "0.123"}, {1.23456, "1.235"}, {2e9, "2000000000"},    {1500, "1500"},
        {2.0 / 3.0, "0.667"}, {-0.5, "-0.5"}, {2.5, "2.5"},            {0.0004, "0"},
        {0, "0"},          {-0.0, "0"},        {-3, "-3"},             {1e9, "1000000000"},
        {999999999, "999999999"}, {0.015, "0.015"}, {1.0005, "1"},     {12.30, "12.3"},
    };
    // Streaming the input after the check names the value whose text differs.
    for (const Case& c : cases) EXPECT_EQ(fmt(c.x), c.text) << c.x;
}

// Saves the current numeric locale so it can be put back.
TEST(Fmt, IgnoresTheProcessLocale) {
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A German locale writes decimals with a comma. Two spellings are tried because systems name
    // the same locale either way.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    std::string text = fmt(0.06);
    // The locale is restored before the check, so a failure cannot leave later tests running under
    // a comma locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "0.06");
}

// A "#" starts a comment only when a space or tab comes right before it. A "#" inside a word, or
// after a carriage return, stays part of the value.
TEST(ParseConfig, CommentsCutAtTheFirstHashAfterSpaceOrTab) {
    struct Case {
        const char* line;
        const char* up;
    } cases[] = {
        {"up = key:up # arrow", "key:up"},
        {"up = shell:echo a#b # note", "shell:echo a#b"},  // keeps searching past "a#b"
        {"up = a#b", "a#b"},
        {"up = key:up\t#tab", "key:up"},
        {"up = key:up\r# not a space or tab", "key:up\r# not a space or tab"},
    };
    // These lines have no section header, so their keys land in profile 788.
    for (const Case& c : cases) EXPECT_EQ(value(parseConfig(c.line), 788, "up"), c.up) << c.line;
    // Comment-only text, even when indented, creates no profile at all, not even 788.
    EXPECT_TRUE(parseConfig("#comment\n   # indented comment\n").profiles.empty());
}

TEST(ParseConfig, TrimsUnicodeSpaceSeparators) {
    ParsedConfig c = parseConfig("\u00a0\u3000up\u2003=\tkey:up\u202f\u00a0\n\u205fdown = a\u00a0b\n");
    EXPECT_EQ(value(c, 788, "up"), "key:up");
    EXPECT_EQ(value(c, 788, "down"), "a\u00a0b");
    // Bytes that are not UTF-8 are kept as they are.
    c = parseConfig("left = \xff\xa0\nright = \xc2\nmiddle = x\xc0\xa0\nbottom = \xe0\x80\xa0y\n");
    EXPECT_EQ(value(c, 788, "left"), "\xff\xa0");
    EXPECT_EQ(value(c, 788, "right"), "\xc2");
    // A space written in more bytes than it needs is not a space.
    EXPECT_EQ(value(c, 788, "middle"), "x\xc0\xa0");
    EXPECT_EQ(value(c, 788, "bottom"), "\xe0\x80\xa0y");
}

TEST(ParseConfig, LineEndsMayBeCrLf) {
    // The carriage return is removed before a line is read, so "[614]\r" still parses as the
    // header of section 614 and the app header still yields bundle "org.example".
    ParsedConfig c = parseConfig("[614]\r\nup = key:up\r\n[614 app=org.example]\r\ncenter = key:a\r\n");
    EXPECT_EQ(value(c, 614, "up"), "key:up");
    ASSERT_EQ(c.rules[614].size(), 1u);
    EXPECT_EQ(c.rules[614][0].bundle, "org.example");
    EXPECT_EQ(c.rules[614][0].overrides.at("center"), "key:a");
}

TEST(ParseConfig, SectionsKeysAndDefaultsTo788) {
    // Keys before any header go to 788. A line without "=" is dropped, and "swipe_left =" stores
    // an empty value. The old key "center_radius" is stored as "center_size". That gives 614
    // exactly three keys: center_size, anything and swipe_left.
    ParsedConfig c = parseConfig(
        "early = 1\n"
        "[614]\n"
        "center_radius = 0.3\n"
        "anything = goes\n"
        "no equals sign\n"
        "swipe_left =\n"
        "[621]\n"
        "[ 614]\n"            // no digits right after "[": keys go to 788
        "late = 2\n");
    EXPECT_EQ(value(c, 788, "early"), "1");
    EXPECT_EQ(value(c, 788, "late"), "2");
    EXPECT_EQ(value(c, 614, "center_size"), "0.3");
    EXPECT_EQ(value(c, 614, "center_radius"), "<no key>");
    EXPECT_EQ(value(c, 614, "anything"), "goes");
    EXPECT_EQ(value(c, 614, "swipe_left"), "");
    EXPECT_EQ(c.profiles.at(614).size(), 3u);
    // Section 621 has a header and no keys, yet it still appears as an empty profile.
    ASSERT_TRUE(c.profiles.count(621));  // a header alone makes the section present
    EXPECT_TRUE(c.profiles.at(621).empty());
    // No header here has "app=", so no rules are made.
    EXPECT_TRUE(c.rules.empty());
}

// An id too large for a section reads as the largest id, as the engine reads it: its keys and
// rules stay apart and never overwrite another remote's settings.
TEST(ParseConfig, OverlongSectionIdsStayApartFromOtherRemotes) {
    const std::string cases[] = {"[99999999999]", "[2147483648]", "[99999999999999999999999999]"};
    for (const std::string& header : cases) {
        // Builds an app header from the same overlong id by dropping its "]" and adding " app=x]",
        // so both the profile and the rule path meet the overlong id.
        ParsedConfig c = parseConfig("[788]\nup = key:a\n" + header + "\nup = key:b\n" + header.substr(0, header.size() - 1) +
                                     " app=x]\ncenter = key:c\n");
        EXPECT_EQ(value(c, 788, "up"), "key:a") << header;
        // 2147483647 is the largest 32-bit int, so every overlong id clamps to it.
        EXPECT_EQ(value(c, 2147483647, "up"), "key:b") << header;
        // The rule under the overlong id must not fall back to the 788 section read just before
        // it.
        EXPECT_FALSE(c.rules.count(788)) << header;
        ASSERT_EQ(c.rules.count(2147483647), 1u) << header;
        EXPECT_EQ(c.rules.at(2147483647).at(0).bundle, "x") << header;
    }
    // An id exactly at the limit reads as itself.
    EXPECT_EQ(value(parseConfig("[2147483647]\nup = key:d\n"), 2147483647, "up"), "key:d");
}

TEST(ParseConfig, AByteOrderMarkBeforeTheFirstHeaderIsSkipped) {
    // The file starts with the three-byte UTF-8 byte order mark. Once it is skipped, the first
    // line is a proper "[614]" header.
    ParsedConfig c = parseConfig("\xEF\xBB\xBF[614]\nup = key:a\n");
    EXPECT_EQ(value(c, 614, "up"), "key:a");
    // Nothing spills into the default profile 788.
    EXPECT_FALSE(c.profiles.count(788));
    // Only at the very start: elsewhere the bytes are part of the text.
    EXPECT_EQ(value(parseConfig("[614]\nup = \xEF\xBB\xBFkey:a\n"), 614, "up"), "\xEF\xBB\xBFkey:a");
}

TEST(ParseConfig, AppSectionsMakeRulesWithOnlyRuleSlotKeys) {
    // The bundle runs from "app=" to the first space, so " x" is cut off while "\tx" stays. A rule
    // keeps only rule-slot keys, so tap_max_ms is dropped. "[614 app=]" still makes a rule with an
    // empty bundle, and "[788app=...]" makes one with no space between id and "app=". "[x
    // app=ignored]" has no id.
    ParsedConfig c = parseConfig(
        "[614 app=com.example.One x]\n"
        "center = key:return\n"
        "tap_max_ms = 5\n"
        "button_siri =\n"
        "[614 app=com.example.Two\tx]\n"
        "[614 app=]\n"
        "[788app=org.joined]\n"
        "up = key:a\n"
        "[x app=ignored]\n"
        "down = key:b\n");
    // The three 614 rules keep file order: One, Two, then the empty bundle.
    ASSERT_EQ(c.rules[614].size(), 3u);
    const AppRule& one = c.rules[614][0];
    EXPECT_EQ(one.bundle, "com.example.One");
    EXPECT_EQ(one.overrides, (std::map<std::string, std::string>{{"center", "key:return"}, {"button_siri", ""}}));
    EXPECT_EQ(c.rules[614][1].bundle, "com.example.Two\tx");
    EXPECT_EQ(c.rules[614][2].bundle, "");
    ASSERT_EQ(c.rules[788].size(), 1u);
    EXPECT_EQ(c.rules[788][0].bundle, "org.joined");
    EXPECT_EQ(c.rules[788][0].overrides.at("up"), "key:a");
    // A header without an id creates no rule; its keys go to 788's profile.
    EXPECT_EQ(value(c, 788, "down"), "key:b");
    EXPECT_FALSE(c.profiles.count(614));  // app sections alone do not make a profile section

    // Every parsed rule gets a 36-character id, and the set confirms that the three 614 rules and
    // the one 788 rule have four different ids.
    std::set<std::string> ids;
    for (const auto& [pid, list] : c.rules)
        for (const AppRule& r : list) {
            EXPECT_EQ(r.id.size(), 36u);
            ids.insert(r.id);
        }
    EXPECT_EQ(ids.size(), 4u);
}

TEST(ParseConfig, HasNoLimits) {
    std::string text;
    // Thirty plain sections with ids 0 to 29, none of them 614, plus thirty app rules for 614. No
    // count is capped.
    for (int i = 0; i < 30; ++i) text += "[" + std::to_string(i) + "]\n[614 app=a" + std::to_string(i) + "]\n";
    ParsedConfig c = parseConfig(text);
    EXPECT_EQ(c.profiles.size(), 30u);
    EXPECT_EQ(c.rules[614].size(), 30u);
}

TEST(ParseConfig, HostileInputStaysBounded) {
    // One 1 MiB line of "[", one 1 MiB line of "=", then 64 KiB of NUL bytes and three 0xff bytes
    // with no final newline.
    std::string text(1 << 20, '[');
    text += "\n" + std::string(1 << 20, '=') + "\n" + std::string(1 << 16, '\0') + "\xff\xff\xff";
    // Only the "=" line holds an "=", so it becomes a key-value pair. The key is empty, and the
    // value is the rest of the line after the first "=", which is (1<<20)-1 characters.
    ParsedConfig c = parseConfig(text);
    EXPECT_EQ(c.profiles.size(), 1u);  // 788 with the empty key
    EXPECT_EQ(value(c, 788, ""), std::string((1 << 20) - 1, '='));
}

// ---- writer ----

Profile defaults614() { return defaultSettings(614); }

TEST(ConfigText, FreshRemoteBlock) {
    // Default 614 settings plus the VLC rule. The 614 header is followed by three spaces and the
    // remote's name as a comment.
    std::string text = configText({{614, defaults614()}}, {{614, {vlcRule()}}});
    std::string begin = kHeader + "\n[614]   # Siri Remote (1st generation)\ncenter = mouse:left\nup = key:up\n";
    // The profile ends with clockwise_down, the last table key. Then come the four fixed keys,
    // always written as 0, a blank line, the rule header and the rule's two overrides.
    std::string end =
        "clockwise_down = 1\n"
        "tap_lookback_ms = 0\ntap_hold_ms = 0\nhold_pointer = 0\nhide_pointer_while_scrolling = 0\n"
        "\n[614 app=org.videolan.vlc]\nbutton_volup = key:cmd+up\nbutton_voldown = key:cmd+down\n";
    EXPECT_EQ(text.substr(0, begin.size()), begin);
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    // Header, blank, section, 50 keys, 4 fixed, blank, rule header, 2 overrides.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 61);

    // The keys come in the table's order.
    std::size_t at = 0;
    // Each key must appear after the one before it. The leading "\n" and trailing " = " stop a key
    // from matching the tail of a longer key.
    for (std::string_view key : settingKeys) {
        std::size_t next = text.find("\n" + std::string(key) + " = ", at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next + 1;
    }
}

TEST(ConfigText, KnownRemotesInOrderOthersLeftOut) {
    // Only 614, 621 and 788 are written, in that order. Profiles 1 and 789, and the rules for 789
    // and 5, are left out even though they are present in the maps.
    std::map<int, Profile> profiles{{788, {}}, {1, {}}, {621, {}}, {789, {}}, {614, {}}};
    Rules rules{{789, {AppRule{"i", "x.y", {{"up", "a"}}}}}, {5, {AppRule{"j", "z", {}}}}};
    std::string text = configText(profiles, rules);
    std::size_t a = text.find("\n[614]   # Siri Remote (1st generation)\n");
    std::size_t b = text.find("\n[621]   # Siri Remote (1st generation)\n");
    std::size_t c = text.find("\n[788]   # Siri Remote (2nd generation)\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(text.find("[789"), std::string::npos);
    EXPECT_EQ(text.find("[1]"), std::string::npos);
    EXPECT_EQ(text.find("[5 "), std::string::npos);
    // A profile lacking keys writes them empty.
    EXPECT_NE(text.find("\nswipe_left = \n"), std::string::npos);
    EXPECT_EQ(configText({}, {}), kHeader);
}

TEST(ConfigText, RulesInListOrderSkippingEmptyBundlesAndUnsetSlots) {
    // The rule with an empty bundle is dropped along with its override. The remaining rules keep
    // list order, b.second before a.first. Their slots follow the slot table, not the map's
    // alphabetical order: center, swipe_right, then the empty button_siri, which is still written.
    // A rule with no overrides writes just its header.
    Rules rules{{621,
                 {AppRule{"1", "b.second", {{"button_siri", ""}, {"center", "key:a"}, {"swipe_right", "key:b"}}},
                  AppRule{"2", "", {{"center", "key:lost"}}},
                  AppRule{"3", "a.first", {}}}}};
    std::string text = configText({{621, defaultSettings(621)}}, rules);
    std::string tail =
        "hide_pointer_while_scrolling = 0\n"
        "\n[621 app=b.second]\ncenter = key:a\nswipe_right = key:b\nbutton_siri = \n"
        "\n[621 app=a.first]\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("key:lost"), std::string::npos);
}

TEST(ConfigText, LineBreaksInsideValuesCannotStartNewLines) {
    Profile p = defaults614();
    // Line breaks in values, bundles and overrides are written as spaces. Each "\n" in
    // button_click becomes " ", so no text after it can start a section or key.
    p["button_click"] = "shell:echo hi\n[621]\nbutton_menu = shell:rm -rf ~";
    Rules rules{{614, {AppRule{"1", "evil\n[614]\nup = shell:x", {{"center", "a\r\ndown = shell:y"}}}}}};
    ParsedConfig back = parseConfig(configText({{614, p}}, rules));
    // The injected "[621]" and "[614]" make no new sections, and "up" and "down" keep their
    // default values.
    EXPECT_EQ(back.profiles.size(), 1u);
    EXPECT_EQ(value(back, 614, "button_click"), "shell:echo hi [621] button_menu = shell:rm -rf ~");
    EXPECT_EQ(value(back, 614, "up"), "key:up");
    EXPECT_EQ(value(back, 614, "down"), "key:down");
    ASSERT_EQ(back.rules[614].size(), 1u);
    // The override's "\r\n" did not start a "down" line, so the rule still holds only "center".
    EXPECT_EQ(back.rules[614][0].overrides.size(), 1u);
}

TEST(ConfigText, RoundTripsThroughTheApplicationReader) {
    std::map<int, Profile> profiles{{614, defaultSettings(614)}, {621, defaultSettings(621)}, {788, defaultSettings(788)}};
    profiles[621]["tap_max_ms"] = "250";
    profiles[621]["swipe_left"] = "";
    profiles[788]["center"] = "shell:echo a#b";  // "#" after a letter survives
    profiles[788]["up"] = "key:cmd+shift+4";
    Rules rules{{614, {vlcRule(), AppRule{"x", "com.example.Editor", {{"center", "key:return"}, {"button_siri", ""}}}}},
                {788, {AppRule{"y", "org.mozilla.firefox", {{"swipe_left", "key:cmd+["}}}}}};

    // The reader also returns the four fixed keys. Each is checked against its fixed value and
    // then erased, so what remains must equal the profile that was written.
    ParsedConfig back = parseConfig(configText(profiles, rules));
    ASSERT_EQ(back.profiles.size(), 3u);
    for (auto& [id, p] : back.profiles) {
        for (const auto& [key, fixed] : fixedKeys) {
            EXPECT_EQ(p.at(std::string(key)), fixed);
            p.erase(std::string(key));
        }
        EXPECT_EQ(p, profiles[id]) << id;
    }
    ASSERT_EQ(back.rules.size(), 2u);
    // Rule ids are not compared, only bundle and overrides in list order.
    for (auto& [id, list] : back.rules) {
        ASSERT_EQ(list.size(), rules[id].size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].bundle, rules[id][i].bundle);
            EXPECT_EQ(list[i].overrides, rules[id][i].overrides);
        }
    }
}

// ---- model tables ----

TEST(RemoteModels, NamesShapesAndDefaults) {
    // An unknown id falls back to "Remote" plus the number, in both the long and the short name.
    EXPECT_EQ(remoteName(621), "Siri Remote (1st generation)");
    EXPECT_EQ(remoteName(789), "Siri Remote (3rd generation)");
    EXPECT_EQ(remoteName(42), "Remote 42");
    EXPECT_EQ(remoteShortName(788), "Siri Remote (2nd generation)");
    EXPECT_EQ(remoteShortName(42), "Remote 42");
    // Only 788 and 789 count as round pads. Neighbours such as 786 and 790, and the negated id, do
    // not.
    for (int id : {788, 789}) EXPECT_TRUE(isRoundPad(id)) << id;
    for (int id : {614, 621, 786, 790, -788, 0}) EXPECT_FALSE(isRoundPad(id)) << id;

    struct Case {
        int pid;
        const char* key;
        const char* value;
    } cases[] = {
        {614, "tap_max_ms", "200"},       {788, "tap_max_ms", "220"},       {789, "tap_max_ms", "220"},
        {621, "square_center", "1"},      {788, "square_center", "0"},      {614, "button_siri", ""},
        {788, "button_siri", "voice:dictate"}, {788, "circle_scroll", "1"}, {614, "circle_min_radius", "0.36"},
        {788, "circle_min_radius", "0.28"}, {788, "edge_scroll_x", "0.95"}, {42, "min_touch_size", "0.8"},
    };
    // Defaults depend on the model. For example, tap_max_ms is 200 on 614 and 220 on 788 and 789,
    // and an unknown id 42 still gets values.
    for (const Case& c : cases) EXPECT_EQ(defaultSettings(c.pid).at(c.key), c.value) << c.pid << " " << c.key;
    // A default profile holds exactly the keys of the setting table, no more and no fewer.
    for (int id : {614, 788}) {
        Profile p = defaultSettings(id);
        EXPECT_EQ(p.size(), settingKeys.size());
        for (std::string_view key : settingKeys) EXPECT_TRUE(p.count(std::string(key))) << key;
    }
    // The VLC rule gets the same id on every call, so it does not change identity across saves.
    EXPECT_EQ(vlcRule().id, vlcRule().id);
    EXPECT_EQ(vlcRule().bundle, "org.videolan.vlc");
}

}  // namespace
}  // namespace padlark::settings
