// Loading the store from configuration files of every age and state.
#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "tests/settings/qt_test_support.h"

namespace padlark::settings {
namespace {

using testing::ConfigDir;

// The two maps copied out of a store, so they outlive the store and its temporary directory.
struct Loaded {
    std::map<int, Profile> profiles;
    std::map<int, std::vector<AppRule>> rules;
};

// A null text means no file is written, so the store starts from an empty configuration directory.
Loaded loadText(const std::string* text) {
    ConfigDir dir;
    if (text) dir.write(*text);
    SettingsStore store(dir.path());
    return {store.profiles(), store.rules()};
}
Loaded loadText(const std::string& text) { return loadText(&text); }

std::vector<std::string> bundles(const std::vector<AppRule>& rules) {
    std::vector<std::string> out;
    for (const AppRule& r : rules) out.push_back(r.bundle);
    return out;
}

TEST(StoreLoad, NoFileGivesEveryKnownRemoteItsDefaultsAndTheVlcRule) {
    Loaded l = loadText(nullptr);
    // Only three remotes get profiles here; 789 is not among them.
    ASSERT_EQ(l.profiles.size(), 3u);
    for (int id : knownRemotes) {
        EXPECT_EQ(l.profiles[id], defaultSettings(id)) << id;
        ASSERT_EQ(l.rules[id].size(), 1u) << id;
        EXPECT_EQ(l.rules[id][0], vlcRule()) << id;  // the same instance, same id
    }
    EXPECT_EQ(l.profiles[788]["button_siri"], "voice:dictate");
    EXPECT_EQ(l.profiles[788]["circle_scroll"], "1");
}

TEST(StoreLoad, SectionMigrations) {
    struct Case {
        const char* name;
        std::string file;
        int pid;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"old 1st-gen section gets the old behaviour", "[614]\n", 614,
         {{"edge_scroll", "0"}, {"double_tap", "0"}, {"min_touch_size", "0"}, {"button_menu_double", ""},
          {"tap_max_ms", "200"}}},
        {"keys present keep the file's values",
         "[614]\nedge_scroll = 1\ndouble_tap = 1\nmin_touch_size = 0.5\nbutton_menu_double = key:x\n", 614,
         {{"edge_scroll", "1"}, {"double_tap", "1"}, {"min_touch_size", "0.5"}, {"button_menu_double", "key:x"}}},
        {"a remote without a section is not migrated", "[614]\n", 621,
         {{"edge_scroll", "1"}, {"double_tap", "1"}, {"min_touch_size", "0.8"}, {"button_menu_double", "mouse:cmd+left"}}},
        {"round pad keeps its edge_scroll default", "[788]\n", 788,
         {{"edge_scroll", "0"}, {"double_tap", "0"}, {"min_touch_size", "0"}}},
        {"empty siri button becomes dictation", "[788]\nbutton_siri =\n", 788, {{"button_siri", "voice:dictate"}}},
        {"siri button set by the user stays", "[788]\nbutton_siri = key:a\n", 788, {{"button_siri", "key:a"}}},
        {"no circle_speed turns ring scrolling on", "[788]\ncircle_scroll = 0\n", 788, {{"circle_scroll", "1"}}},
        {"with circle_speed the file's ring switch stays", "[788]\ncircle_scroll = 0\ncircle_speed = 6\n", 788,
         {{"circle_scroll", "0"}}},
        {"1st gen ignores the ring rules", "[614]\ncircle_scroll = 0\n", 614,
         {{"circle_scroll", "0"}, {"button_siri", ""}}},
        {"center_radius is read as center_size", "[621]\ncenter_radius = 0.3\n", 621, {{"center_size", "0.3"}}},
        {"volume keys become media keys", "[614]\nbutton_volup = volume:up\nbutton_voldown = volume:down\n", 614,
         {{"button_volup", "media:volup"}, {"button_voldown", "media:voldown"}}},
        {"only the matching volume key changes", "[621]\nbutton_volup = volume:up\nbutton_voldown = key:f\n", 621,
         {{"button_volup", "media:volup"}, {"button_voldown", "key:f"}}},
        {"the old Desktops keys become the desktop's own commands",
         "[614]\nswipe_left = key:ctrl+left\nswipe_right = key:ctrl+right\ncenter = key:ctrl+up\nup = key:ctrl+down\n",
         614,
         {{"swipe_left", "desktop:left"}, {"swipe_right", "desktop:right"}, {"center", "desktop:overview"},
          {"up", "desktop:apps"}}},
        {"recorded and other keys stay keys", "[621]\nswipe_left = key:ctrl+123\ncenter = key:cmd+left\n", 621,
         {{"swipe_left", "key:ctrl+123"}, {"center", "key:cmd+left"}}},
        {"bytes that are not UTF-8 survive", "[614]\ncenter = shell:echo \xe9t\xe9\ntap_max_ms = 250\n", 614,
         {{"center", "shell:echo \xe9t\xe9"}, {"tap_max_ms", "250"}}},
    };
    // operator[] on the copied map adds an empty profile for an id that is missing, so a missing
    // remote shows up as empty values instead of stopping the test.
    for (const Case& c : cases) {
        Loaded l = loadText(c.file);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(l.profiles[c.pid][key], value) << c.name << ": " << key;
    }
}

TEST(StoreLoad, PerAppRulesMoveToTheDesktopsOwnCommandsToo) {
    // The same desktop-command migration runs over app overrides: ctrl+up becomes
    // desktop:overview, while a recorded key such as ctrl+123 stays.
    Loaded l = loadText("[614]\n[614 app=a.b]\ncenter = key:ctrl+up\nup = key:ctrl+123\n");
    ASSERT_EQ(l.rules[614].size(), 1u);
    EXPECT_EQ(l.rules[614][0].overrides["center"], "desktop:overview");
    EXPECT_EQ(l.rules[614][0].overrides["up"], "key:ctrl+123");
}

TEST(StoreLoad, ProfilesKeepOnlyTheSettingKeys) {
    // Keys outside settingKeys are dropped, and so are the sections [789] and [1], because their
    // ids are not among the three profiles.
    Loaded l = loadText("[614]\nflip_y = 1\ncircle_start_deg = 3\nbogus = x\nhold_pointer = 1\n[789]\nup = a\n[1]\nup = b\n");
    EXPECT_EQ(l.profiles.size(), 3u);
    EXPECT_EQ(l.profiles[614].size(), settingKeys.size());
    for (const char* key : {"flip_y", "circle_start_deg", "bogus", "hold_pointer"}) EXPECT_FALSE(l.profiles[614].count(key)) << key;
    // The [789] section does not create a rule list for 789 either.
    EXPECT_FALSE(l.rules.count(789));
}

TEST(StoreLoad, RuleLists) {
    struct Case {
        const char* name;
        std::string file;
        int pid;
        std::vector<std::string> bundles;
    } cases[] = {
        {"section without rules: none", "[614]\n", 614, {}},
        {"no section at all: the VLC rule", "[614]\n", 788, {"org.videolan.vlc"}},
        {"rules as listed", "[621]\n[621 app=b.two]\n[621 app=a.one]\n", 621, {"b.two", "a.one"}},
        {"rules without a profile section", "[614 app=a.b]\n", 614, {"a.b"}},
        {"volume migration adds VLC", "[614]\nbutton_volup = volume:up\n[614 app=x.y]\n", 614, {"x.y", "org.videolan.vlc"}},
        {"unless VLC is there in any case", "[614]\nbutton_voldown = volume:down\n[614 app=ORG.VideoLAN.Vlc]\n", 614,
         {"ORG.VideoLAN.Vlc"}},
        {"no volume keys, no VLC", "[614]\nbutton_volup = media:volup\n", 614, {}},
    };
    // The VLC rule is added only when a remote has no section at all, or when the volume migration
    // ran and no rule for VLC, in any case, is already there; it then goes after the file's rules.
    for (const Case& c : cases) EXPECT_EQ(bundles(loadText(c.file).rules[c.pid]), c.bundles) << c.name;

    // A profile from before any section logic: defaults, not migrated.
    EXPECT_EQ(loadText("[614 app=a.b]\n").profiles[614], defaultSettings(614));
}

TEST(StoreLoad, FilesInAnyStateLoadToAValidStore) {
    ConfigDir dir;
    // The configuration path itself is made a directory, so it cannot be read as a file, and the
    // store still falls back to defaults.
    QDir().mkpath(dir.path());  // the configuration path is a directory
    SettingsStore store(dir.path());
    EXPECT_EQ(store.profiles().at(614), defaultSettings(614));

    std::string garbage(70000, '\0');
    // 70000 bytes of a fixed repeating pattern, starting with a null byte and spreading over most
    // byte values.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131) % 251);
    Loaded l = loadText(garbage);
    EXPECT_EQ(l.profiles.size(), 3u);
    // Even from garbage, each profile holds exactly the setting keys.
    for (auto& [id, p] : l.profiles) EXPECT_EQ(p.size(), settingKeys.size()) << id;
}

TEST(StoreLoad, LoadReplacesTheMapsAndNotifies) {
    ConfigDir dir;
    dir.write("[614]\ntap_max_ms = 250\n");
    SettingsStore store(dir.path());
    store.setReloadHandler([] {});
    int profileSignals = 0, ruleSignals = 0;
    QObject::connect(&store, &SettingsStore::profilesChanged, [&] { ++profileSignals; });
    QObject::connect(&store, &SettingsStore::rulesChanged, [&] { ++ruleSignals; });
    dir.write("[614]\ntap_max_ms = 300\n[614 app=a.b]\n");
    store.setSelected(621);
    // load() rereads the changed file and sends one signal for the profiles and one for the rules.
    store.load();
    EXPECT_EQ(profileSignals, 1);
    EXPECT_EQ(ruleSignals, 1);
    EXPECT_EQ(store.selected(), 621);  // load leaves the selection alone
    EXPECT_EQ(store.profiles().at(614).at("tap_max_ms"), "300");
    // The file now has a section and a rule for 614, so the VLC rule is not added.
    EXPECT_EQ(bundles(store.rules().at(614)), std::vector<std::string>{"a.b"});
}

TEST(StoreLoad, NormalisedTextIsStable) {
    // Whatever the file held, the store's text read back gives the same text again.
    for (std::string file : {std::string(), std::string("[614]\nbutton_volup = volume:up\nflip_y = 1\n[788]\nbutton_siri =\n"),
                             std::string("up = key:up\n[621 app=x]\ncenter = a # c\n")}) {
        ConfigDir dir;
        dir.write(file);
        SettingsStore first(dir.path());
        // The text the store would save, after every migration and after keys have been dropped.
        std::string text = first.configText();
        dir.write(text);
        SettingsStore second(dir.path());
        // A second load of that text must give the same text, so normalising a second time changes
        // nothing.
        EXPECT_EQ(second.configText(), text) << file;
    }
}

}  // namespace
}  // namespace padlark::settings
