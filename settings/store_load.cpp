#include "settings/store_load.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <map>
#include <optional>

#include "settings/remote_models.h"

namespace padlark::settings {

namespace {

// The lower-case form, or nothing when the bytes are not UTF-8 (they then compare exactly).
std::optional<QString> lower(std::string_view s) {
    QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) return std::nullopt;
    return text.toLower();
}

// The profile of one known remote: the model's defaults, overlaid by the file's section.
Profile migrateProfile(int id, const Profile* file) {
    Profile p = defaultSettings(id);
    if (!file) return p;
    auto lacks = [&](const char* key) { return !file->count(key); };
    // Files from before these settings existed: keep the behaviour those versions had.
    if (!isRoundPad(id) && lacks("edge_scroll")) p["edge_scroll"] = "0";
    if (lacks("double_tap")) p["double_tap"] = "0";
    if (lacks("min_touch_size")) p["min_touch_size"] = "0";
    if (lacks("button_menu_double")) p["button_menu_double"] = "";
    for (const auto& [key, value] : *file)
        if (isSettingKey(key)) p[key] = value;
    if (isRoundPad(id)) {
        // Ring scrolling came with circle_speed; a file without it predates the ring.
        if (lacks("circle_speed")) p["circle_scroll"] = "1";
        auto siri = file->find("button_siri");
        if (siri == file->end() || siri->second.empty()) p["button_siri"] = "voice:dictate";
    }
    return p;
}

// Volume buttons once changed the system volume directly; they now send media keys, and VLC,
// which ignores those, gets its own rule.
void migrateVolume(Profile& p, std::vector<AppRule>& rules) {
    std::string& up = p["button_volup"];
    std::string& down = p["button_voldown"];
    if (up != "volume:up" && down != "volume:down") return;
    if (up == "volume:up") up = "media:volup";
    if (down == "volume:down") down = "media:voldown";
    const AppRule& vlc = vlcRule();
    bool hasVlc = std::any_of(rules.begin(), rules.end(), [&](const AppRule& r) { return sameBundle(r.bundle, vlc.bundle); });
    if (!hasVlc) rules.push_back(vlc);
}

// The Desktops actions once pressed fixed keys (Ctrl and an arrow) that mean something else on
// Linux desktops; those exact strings only ever came from that menu (recorded shortcuts name
// their keys by number), so they become the desktop's own commands.
void migrateDesktopKeys(Profile& p, std::vector<AppRule>& rules) {
    static const std::map<std::string_view, std::string_view> moved{
        {"key:ctrl+left", "desktop:left"},
        {"key:ctrl+right", "desktop:right"},
        {"key:ctrl+up", "desktop:overview"},
        {"key:ctrl+down", "desktop:apps"},
    };
    auto migrate = [](std::string& value) {
        if (auto it = moved.find(value); it != moved.end()) value = std::string(it->second);
    };
    for (auto& [key, value] : p) migrate(value);
    for (AppRule& rule : rules)
        for (auto& [key, value] : rule.overrides) migrate(value);
}

}  // namespace

bool sameBundle(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::optional<QString> la = lower(a), lb = lower(b);
    return la && lb && *la == *lb;
}

StoreContents migrateConfig(const ParsedConfig& file) {
    StoreContents out;
    for (int id : knownRemotes) {
        auto section = file.profiles.find(id);
        const Profile* f = section == file.profiles.end() ? nullptr : &section->second;
        Profile p = migrateProfile(id, f);

        std::vector<AppRule> r;
        if (auto listed = file.rules.find(id); listed != file.rules.end())
            r = listed->second;
        else if (!f)
            r = {vlcRule()};  // a remote the file never mentioned starts with the built-in rule
        migrateVolume(p, r);
        migrateDesktopKeys(p, r);

        out.profiles.emplace(id, std::move(p));
        out.rules.emplace(id, std::move(r));
    }
    return out;
}

}  // namespace padlark::settings
