// What the application writes, the engine reads back as the same settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/engine_state.h"
#include "platform/sim/sim_platform.h"
#include "settings/config_format.h"
#include "settings/remote_models.h"

namespace padlark {
namespace {

namespace fs = std::filesystem;
using engine::FieldType;
using engine::g;
using settings::AppRule;
using settings::Profile;

// The engine's name for an application key where they differ.
std::string engineKey(std::string_view key) {
    if (key == "center_size") return "center_radius";
    if (key == "clockwise_down") return "clockwise_scrolls_down";
    return std::string(key);
}

const engine::ProfileField* field(const std::string& key) {
    for (int i = 0; i < engine::profile_field_count; ++i)
        if (key == engine::profile_fields[i].key) return &engine::profile_fields[i];
    return nullptr;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        sim.install();
        engine::engine_reset_for_tests();
        file = fs::temp_directory_path() / ("padlark-roundtrip-" + std::to_string(::getpid()));
    }
    void TearDown() override {
        engine::engine_reset_for_tests();
        fs::remove(file);
    }
    std::string loadIntoEngine(const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        testing::internal::CaptureStderr();
        engine::load_config(file.c_str());
        return testing::internal::GetCapturedStderr();
    }

    platform::sim::SimPlatform sim;
    fs::path file;
};

TEST_F(RoundTrip, EverySettingAndRuleReachesTheEngine) {
    std::map<int, Profile> profiles{{614, settings::defaultSettings(614)},
                                    {621, settings::defaultSettings(621)},
                                    {788, settings::defaultSettings(788)}};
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
    EXPECT_EQ(g.hideWhileScrolling, 0);
    ASSERT_EQ(g.nprof, 3);
    for (auto& [id, p] : profiles) {
        engine::profile* ep = engine::profile_for(id, 0);
        ASSERT_NE(ep, nullptr) << id;
        for (std::string_view key : settings::settingKeys) {
            const engine::ProfileField* f = field(engineKey(key));
            ASSERT_NE(f, nullptr) << key;
            std::string text = p.count(std::string(key)) ? p.at(std::string(key)) : "";
            switch (f->type) {
            case FieldType::Action: EXPECT_STREQ(*engine::field_action(*ep, *f), text.c_str()) << id << " " << key; break;
            case FieldType::Real: EXPECT_EQ(ep->*f->real, text.empty() ? 0 : std::strtod(text.c_str(), nullptr)) << id << " " << key; break;
            case FieldType::Int: EXPECT_EQ(ep->*f->integer, text.empty() ? 0 : std::atoi(text.c_str())) << id << " " << key; break;
            }
        }
        EXPECT_EQ(ep->tap_lookback_ms, 0);
        EXPECT_EQ(ep->tap_hold_ms, 0);
        EXPECT_EQ(ep->hold_pointer, 0);

        const auto& list = rules[id];
        ASSERT_EQ(ep->nrules, static_cast<int>(list.size())) << id;
        for (std::size_t r = 0; r < list.size(); ++r) {
            const engine::app_rule& er = ep->rules[r];
            EXPECT_EQ(list[r].bundle, er.bundle);
            for (int s = 0; s < engine::kRuleSlotCount; ++s) {
                auto o = list[r].overrides.find(engine::rule_slot_key[s]);
                if (o == list[r].overrides.end())
                    EXPECT_EQ(er.slot[s], nullptr) << er.bundle << " " << engine::rule_slot_key[s];
                else
                    EXPECT_STREQ(er.slot[s], o->second.c_str()) << er.bundle << " " << engine::rule_slot_key[s];
            }
        }
    }

    // Saving again after the user removes a rule drops it from the engine on reload.
    rules[614].pop_back();
    loadIntoEngine(settings::configText(profiles, rules));
    EXPECT_EQ(engine::profile_for(614, 0)->nrules, 1);
}

}  // namespace
}  // namespace padlark
