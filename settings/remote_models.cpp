/*
 * Answers the settings' questions about remote models from two sources: the platform's
 * remote-model table (which models have profiles, their names, pad shape and buttons) and the
 * constant key tables (keys and defaults). The list of profiled ids is copied once into a
 * function-local static, so knownRemotes' begin() and end() always point into the same vector. The
 * VLC rule is likewise built only on the first call.
 */
#include "settings/remote_models.h"

#include <algorithm>

#include "platform/remote_table.h"
#include "settings/rule_id.h"

namespace padlark::settings {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool isSettingKey(std::string_view key) { return contains(settingKeys, key); }
bool isAppSectionKey(std::string_view key) { return contains(appSectionKeys, key); }

namespace {
const std::vector<int>& profiled() {
    // Read once: the profiles in a settings file must not change order while the program runs.
    static const std::vector<int> ids = platform::remote_table().profiled();
    return ids;
}
}  // namespace

std::vector<int>::const_iterator KnownRemotes::begin() const { return profiled().begin(); }
std::vector<int>::const_iterator KnownRemotes::end() const { return profiled().end(); }

std::string remoteName(int pid) { return platform::remote_table().name(pid); }
std::string remoteShortName(int pid) { return platform::remote_table().short_name(pid); }
bool isRoundPad(int pid) { return platform::remote_table().round_pad(pid); }

// Only the seven keys listed below depend on the model; any other key, including an unknown one,
// falls through to true. For a listed key the model's buttons decide, and a pid the table cannot
// find gives false. For example, "button_home" on a model without a Home button is false, while
// "center" is always true.
bool modelHasSlot(int pid, std::string_view key) {
    constexpr std::pair<std::string_view, platform::RemoteButton> kModelButtons[] = {
        {"button_home", platform::RemoteButton::Home}, {"button_power", platform::RemoteButton::Power},
        {"button_mute", platform::RemoteButton::Mute}, {"button_up", platform::RemoteButton::Up},
        {"button_down", platform::RemoteButton::Down}, {"button_left", platform::RemoteButton::Left},
        {"button_right", platform::RemoteButton::Right},
    };
    for (const auto& entry : kModelButtons) {
        if (entry.first != key) continue;
        const platform::RemoteButton button = entry.second;
        const platform::RemoteModel* model = platform::remote_table().find(pid);
        return model && std::any_of(model->buttons.begin(), model->buttons.end(),
                                    [button](const platform::ButtonBit& b) { return b.button == button; });
    }
    return true;
}

Profile defaultSettings(int pid) {
    const bool round = isRoundPad(pid);
    Profile p;
    for (const SettingDefault& d : settingDefaults)
        p.emplace(d.key, round && d.differsOnRoundPad ? d.roundPad : d.value);
    return p;
}

const AppRule& vlcRule() {
    static const AppRule rule{
        newRuleId(),
        "org.videolan.vlc",
        {{"button_volup", "key:cmd+up"}, {"button_voldown", "key:cmd+down"}},
    };
    return rule;
}

}  // namespace padlark::settings
