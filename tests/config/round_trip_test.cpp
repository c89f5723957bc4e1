// What the application writes, the engine reads back as the same settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/engine_readout.h"
#include "platform/sim/sim_platform.h"
#include "settings/config_format.h"
#include "settings/remote_models.h"

namespace padlark {
namespace {

namespace fs = std::filesystem;
namespace readout = engine::readout;
using readout::FieldKind;
using settings::AppRule;
using settings::Profile;

// The engine's name for an application key where they differ.
std::string engineKey(std::string_view key) {
    // Every other key passes through unchanged. A key missing from the engine's fields then shows
    // up as fieldIndex returning -1.
    if (key == "center_size") return "center_radius";
    if (key == "clockwise_down") return "clockwise_scrolls_down";
    return std::string(key);
}

// The read-out's index of a field or rule slot key; -1 when it has none.
int fieldIndex(const std::string& key) {
    // This is a linear search over the engine's field table.
    for (int i = 0; i < readout::field_count(); ++i)
        if (key == readout::field_key(i)) return i;
    return -1;
}
// Maps a product id to the engine's profile slot. The slot order need not match the map order.
int profileIndex(int pid) {
    for (int i = 0; i < readout::profile_count(); ++i)
        if (readout::profile_product_id(i) == pid) return i;
    return -1;
}
// Reads a real field by key; NaN when there is no such field (so every comparison fails).
double realField(int profile, const char* key) {
    int f = fieldIndex(key);
    return f < 0 ? NAN : readout::field_real(profile, f);
}
// Returns -1 when there is no such field, a value the fixed keys checked below never hold.
int intField(int profile, const char* key) {
    int f = fieldIndex(key);
    return f < 0 ? -1 : readout::field_int(profile, f);
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated platform is installed before the engine state is reset, and the reset runs
        // again in TearDown so no loaded config carries into the next test.
        sim.install();
        readout::reset_for_tests();
        // The process id in the name keeps test processes running at the same time from sharing
        // one file.
        file = fs::temp_directory_path() / ("padlark-roundtrip-" + std::to_string(::getpid()));
    }
    void TearDown() override {
        readout::reset_for_tests();
        fs::remove(file);
    }
    std::string loadIntoEngine(const std::string& text) {
        // The file is written in binary mode and truncated, so the engine reads exactly the bytes
        // configText produced.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        // The engine's warnings go to standard error. Capturing them lets a test require that
        // loading printed nothing.
        testing::internal::CaptureStderr();
        readout::load_config(file.c_str());
        return testing::internal::GetCapturedStderr();
    }

    platform::sim::SimPlatform sim;
    fs::path file;
};

TEST_F(RoundTrip, EverySettingAndRuleReachesTheEngine) {
    std::map<int, Profile> profiles{{614, settings::defaultSettings(614)},
                                    {621, settings::defaultSettings(621)},
                                    {788, settings::defaultSettings(788)}};
    // The profile is stored as fmt text, "212.5" and "0.667", so the engine gets the same rounded
    // text the application would write.
    profiles[614]["tap_max_ms"] = settings::fmt(212.5);
    profiles[614]["swipe_min"] = settings::fmt(2.0 / 3.0);
    profiles[621]["center"] = "shell:echo a#b";
    profiles[621]["button_siri"] = "";
    profiles[788]["double_tap"] = "1";
    profiles[788].erase("swipe_left");  // written empty
    profiles[788]["button_home"] = "key:cmd+tab";
    profiles[788]["button_power"] = "shell:systemctl suspend";
    profiles[788]["button_left"] = "";
    std::map<int, std::vector<AppRule>> rules{
        {614, {settings::vlcRule(), AppRule{"a", "com.example.Editor", {{"center", "key:return"}, {"button_siri", ""}}}}},
        {788, {AppRule{"b", "org.mozilla.firefox", {{"swipe_left", "key:cmd+["}, {"button_menu_double", "mouse:middle"},
                                {"button_mute", "key:m"}, {"button_down", ""}}}}},
    };

    EXPECT_EQ(loadIntoEngine(settings::configText(profiles, rules)), "");  // no unknown keys
    EXPECT_FALSE(readout::hide_pointer_while_scrolling());
    ASSERT_EQ(readout::profile_count(), 3);
    // For each setting, the engine's field must match the written text by kind. An empty text
    // means an empty action or a zero number.
    for (auto& [id, p] : profiles) {
        const int ep = profileIndex(id);
        ASSERT_GE(ep, 0) << id;
        for (std::string_view key : settings::settingKeys) {
            const int f = fieldIndex(engineKey(key));
            ASSERT_GE(f, 0) << key;
            std::string text = p.count(std::string(key)) ? p.at(std::string(key)) : "";
            switch (readout::field_kind(f)) {
            case FieldKind::Action: EXPECT_STREQ(readout::field_action(ep, f), text.c_str()) << id << " " << key; break;
            // This is exact equality against strtod's reading of the same text, as in "0.667".
            case FieldKind::Real: EXPECT_EQ(readout::field_real(ep, f), text.empty() ? 0 : std::strtod(text.c_str(), nullptr)) << id << " " << key; break;
            case FieldKind::Int: EXPECT_EQ(readout::field_int(ep, f), text.empty() ? 0 : std::atoi(text.c_str())) << id << " " << key; break;
            }
        }
        EXPECT_EQ(realField(ep, "tap_lookback_ms"), 0);
        EXPECT_EQ(realField(ep, "tap_hold_ms"), 0);
        EXPECT_EQ(intField(ep, "hold_pointer"), 0);

        // operator[] yields an empty list for 621, so that profile must have no rules in the
        // engine.
        const auto& list = rules[id];
        ASSERT_EQ(readout::rule_count(ep), static_cast<int>(list.size())) << id;
        for (std::size_t r = 0; r < list.size(); ++r) {
            const int ri = static_cast<int>(r);
            const char* app = readout::rule_app(ep, ri);
            EXPECT_EQ(list[r].bundle, app);
            // Every rule slot is checked. An unset slot must read as null, while a slot set to ""
            // must read as an empty string, so "unset" and "cleared" stay distinct.
            for (int s = 0; s < readout::rule_slot_count(); ++s) {
                const char* key = readout::rule_slot_key(s);
                const char* action = readout::rule_slot_action(ep, ri, s);
                auto o = list[r].overrides.find(key);
                if (o == list[r].overrides.end())
                    EXPECT_EQ(action, nullptr) << app << " " << key;
                else
                    EXPECT_STREQ(action, o->second.c_str()) << app << " " << key;
            }
        }
    }

    // Saving again after the user removes a rule drops it from the engine on reload.
    rules[614].pop_back();
    // Loading again replaces the rules, so 614 drops from two rules to one.
    loadIntoEngine(settings::configText(profiles, rules));
    EXPECT_EQ(readout::rule_count(profileIndex(614)), 1);
}

}  // namespace
}  // namespace padlark
