// Reading and editing the store: values, typed bindings and per-app rules.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "settings/settings_store.h"
#include "tests/settings/qt_test_support.h"

namespace padlark::settings {
namespace {

using testing::ConfigDir;

class Store : public ::testing::Test {
protected:
    // dir is declared before store, so the directory exists before the store is built on its path.
    Store() : store(dir.path()) {
        store.setReloadHandler([this] { ++reloads; });
    }
    // Puts a raw value into the selected profile.
    void put(const char* key, const char* text) { store.set(key, text); }

    ConfigDir dir;
    SettingsStore store;
    int reloads = 0;
};

TEST_F(Store, NumbersReadAsDecimalTextAndWriteThroughFmt) {
    struct Case {
        const char* text;
        double value;
    } reads[] = {{"0.06", 0.06}, {"200", 200}, {"-1.5e2", -150}, {".5", 0.5}, {"5.", 5}, {"", 0},
                 {"abc", 0},     {"250ms", 0}, {" 1", 0},         {"0x10", 0}, {"inf", 0}, {"1,5", 0}};
    for (const Case& c : reads) {
        put("move_accel", c.text);
        EXPECT_EQ(store.num("move_accel"), c.value) << c.text;
    }
    struct Write {
        double value;
        const char* text;
    } writes[] = {{0.1234, "0.123"}, {200.0, "200"}, {0.95, "0.95"}, {2.0 / 3.0, "0.667"}, {-0.5, "-0.5"}};
    Binding<double> b = store.numBinding("move_accel");
    for (const Write& w : writes) {
        b.set(w.value);
        EXPECT_EQ(store.value("move_accel"), w.text) << w.value;
        // get() gives back the rounded stored text, not the value passed to set().
        EXPECT_EQ(b.get(), std::stod(w.text));
    }
}

TEST_F(Store, FlagsAreNonZeroIntegers) {
    struct Case {
        const char* text;
        bool on;
    } cases[] = {{"1", true},  {"2", true},   {"-1", true},  {"+3", true},  {"0", false},
                 {"", false},  {"yes", false}, {"1.5", false}, {" 1", false}, {"00", false},
                 {"+-1", false}, {"99999999999999999999", false}};
    for (const Case& c : cases) {
        put("double_tap", c.text);
        EXPECT_EQ(store.flag("double_tap"), c.on) << c.text;
    }
    Binding<bool> b = store.flagBinding("double_tap");
    b.set(true);
    EXPECT_EQ(store.value("double_tap"), "1");
    b.set(false);
    EXPECT_EQ(store.value("double_tap"), "0");
}

TEST_F(Store, StripWidthIsStoredAsWhereTheStripBegins) {
    // The strip width is 1 minus edge_scroll_x; the default of 0.95 gives exactly
    // 0.050000000000000044 in doubles.
    EXPECT_EQ(store.stripWidth(), 1 - 0.95);
    EXPECT_EQ(store.stripWidth(), 0.050000000000000044);
    store.stripWidthBinding().set(0.1);
    EXPECT_EQ(store.value("edge_scroll_x"), "0.9");
    EXPECT_DOUBLE_EQ(store.stripWidth(), 0.1);
    put("edge_scroll_x", "junk");
    // Text that is not a number falls back to the default 0.95, but "0" is a real value and gives
    // a full strip of 1.
    EXPECT_EQ(store.stripWidth(), 1 - 0.95);
    put("edge_scroll_x", "0");
    EXPECT_EQ(store.stripWidth(), 1);
}

TEST_F(Store, TextAndSetOnlyChangeWhatDiffers) {
    QSignalSpy changed(&store, &SettingsStore::profilesChanged);
    Binding<std::string> up = store.textBinding("up");
    EXPECT_EQ(up.get(), "key:up");
    // Setting the value a key already holds neither signals nor starts the save timer.
    up.set("key:up");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(store.saveTimer().isActive());
    up.set("key:pageup");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store.saveTimer().isActive());
    EXPECT_EQ(store.value("up"), "key:pageup");
    EXPECT_EQ(store.profiles().at(621).at("up"), "key:up");  // only the selected remote
}

TEST_F(Store, ARemoteWithoutProfileReadsEmptyAndIgnoresWrites) {
    // 789 has no profile, so every read gives an empty or zero answer and every write, rule change
    // or reset leaves the maps, the signals and the timer alone.
    store.setSelected(789);
    QSignalSpy profiles(&store, &SettingsStore::profilesChanged);
    QSignalSpy rules(&store, &SettingsStore::rulesChanged);
    EXPECT_EQ(store.value("up"), "");
    EXPECT_EQ(store.num("tap_max_ms"), 0);
    EXPECT_FALSE(store.flag("momentum"));
    EXPECT_EQ(store.stripWidth(), 1 - 0.95);
    EXPECT_TRUE(store.selectedRules().empty());
    store.set("up", "key:a");
    store.setNum("tap_max_ms", 3);
    store.addRule("com.example");
    store.resetSelected();
    EXPECT_EQ(profiles.count(), 0);
    EXPECT_EQ(rules.count(), 0);
    EXPECT_FALSE(store.profiles().count(789));
    EXPECT_FALSE(store.rules().count(789));
    EXPECT_FALSE(store.saveTimer().isActive());
}

TEST_F(Store, SelectedNotifiesOnChange) {
    QSignalSpy spy(&store, &SettingsStore::selectedChanged);
    // The store starts with 614 selected; selecting the same remote again signals nothing.
    EXPECT_EQ(store.selected(), 614);
    store.setSelected(788);
    store.setSelected(788);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(store.value("button_siri"), "voice:dictate");
}

TEST_F(Store, AddRuleComparesBundlesWithoutCase) {
    struct Case {
        int pid;
        std::string bundle;
        bool added;
    } cases[] = {
        {614, "", false},
        {614, "ORG.VIDEOLAN.VLC", false},  // the built-in rule is already there
        {614, "com.Example.Editor", true},
        {614, "com.example.editor", false},
        {788, "com.example.editor", true},  // another remote's list
        {614, "\u00c9diteur", true},
        {614, "\u00e9DITEUR", false},
        {614, "\xff", true},  // not UTF-8: compared as bytes
        {614, "\xfe", true},
    };
    for (const Case& c : cases) {
        store.setSelected(c.pid);
        std::size_t before = store.selectedRules().size();
        store.addRule(c.bundle);
        std::vector<AppRule> after = store.selectedRules();
        ASSERT_EQ(after.size(), before + (c.added ? 1 : 0)) << c.bundle;
        if (c.added) {
            EXPECT_EQ(after.back().bundle, c.bundle);
            EXPECT_TRUE(after.back().overrides.empty());
            // A new rule has no overrides and an id 36 characters long.
            EXPECT_EQ(after.back().id.size(), 36u);
        }
    }
    store.setSelected(614);
    std::set<std::string> ids;
    for (const AppRule& r : store.selectedRules()) ids.insert(r.id);
    // Every rule of 614, including the built-in one, has an id of its own.
    EXPECT_EQ(ids.size(), store.selectedRules().size());
}

TEST_F(Store, RuleValuesAndRemoval) {
    store.addRule("a.one");
    store.addRule("b.two");
    std::vector<AppRule> rules = store.selectedRules();
    ASSERT_EQ(rules.size(), 3u);
    // The built-in rule comes first, and the added rules follow in the order they were added.
    const std::string vlc = rules[0].id, one = rules[1].id, two = rules[2].id;

    EXPECT_EQ(store.ruleValue(vlc, "button_volup"), std::optional<std::string>("key:cmd+up"));
    EXPECT_EQ(store.ruleValue(vlc, "center"), std::nullopt);
    EXPECT_EQ(store.ruleValue("no-such-id", "center"), std::nullopt);

    Binding<std::optional<std::string>> center = store.ruleBinding(one, "center");
    center.set(std::string("key:return"));
    EXPECT_EQ(center.get(), std::optional<std::string>("key:return"));
    // An empty string is kept as an override with no action; only nullopt removes the override.
    center.set(std::string());  // an override with no action is kept
    EXPECT_EQ(center.get(), std::optional<std::string>(""));
    center.set(std::nullopt);
    EXPECT_EQ(center.get(), std::nullopt);

    QSignalSpy changed(&store, &SettingsStore::rulesChanged);
    store.setRuleValue("no-such-id", "center", std::string("x"));
    EXPECT_EQ(changed.count(), 0);
    store.setSelected(621);
    // Rule edits and removals only reach the selected remote's rules, so these calls while 621 is
    // selected change nothing.
    store.setRuleValue(one, "center", std::string("x"));  // rule of another remote
    EXPECT_EQ(changed.count(), 0);
    store.removeRule(one);
    EXPECT_EQ(store.rules().at(614).size(), 3u);

    store.setSelected(614);
    store.removeRule(one);
    rules = store.selectedRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].id, vlc);
    EXPECT_EQ(rules[1].id, two);
    // The only signal comes from the removal made with 614 selected.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Store, ResetSelectedRestoresDefaultsAndTheVlcRule) {
    store.setSelected(788);
    store.set("tap_max_ms", "999");
    store.set("bogus_key", "1");
    store.addRule("a.b");
    store.setRuleValue(store.selectedRules()[0].id, "center", std::string("key:x"));
    store.setSelected(614);
    store.set("up", "key:a");
    store.setSelected(788);

    // The reset gives 788 its defaults again, drops bogus_key and the added rule, and leaves 614's
    // edit as it was.
    store.resetSelected();
    EXPECT_EQ(store.profiles().at(788), defaultSettings(788));
    ASSERT_EQ(store.selectedRules().size(), 1u);
    EXPECT_EQ(store.selectedRules()[0], vlcRule());
    EXPECT_EQ(store.profiles().at(614).at("up"), "key:a");
    EXPECT_TRUE(store.saveTimer().isActive());
}

}  // namespace
}  // namespace padlark::settings
