// The settings store: the application's model of the configuration file. One profile and one
// rule list per known remote; every edit is written back to the file after a short quiet time
// and the engine is then told to re-read it. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/binding.h"
#include "settings/config_format.h"
#include "settings/remote_models.h"

namespace padlark::settings {

class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)

public:
    // The process's store on ~/.config/padlark/config, created and loaded on first use.
    static SettingsStore& shared();

    // A store on the file at configPath, loaded at once. The application uses shared(); tools and
    // tests make their own.
    explicit SettingsStore(QString configPath, QObject* parent = nullptr);
    ~SettingsStore() override;

    // The facts about remote models, for callers that only know the store.
    static std::string remoteName(int pid) { return settings::remoteName(pid); }
    static std::string remoteShortName(int pid) { return settings::remoteShortName(pid); }
    static bool isRoundPad(int pid) { return settings::isRoundPad(pid); }
    static Profile defaultSettings(int pid) { return settings::defaultSettings(pid); }
    static const AppRule& vlcRule() { return settings::vlcRule(); }
    static constexpr const auto& knownRemotes = settings::knownRemotes;
    static constexpr const auto& settingKeys = settings::settingKeys;
    static constexpr const auto& fixedKeys = settings::fixedKeys;
    static constexpr const auto& ruleSlots = settings::ruleSlots;

    const QString& configPath() const { return path_; }
    const std::map<int, Profile>& profiles() const { return profiles_; }
    const std::map<int, std::vector<AppRule>>& rules() const { return rules_; }
    int selected() const { return selected_; }
    void setSelected(int pid);

    // Replaces profiles and rules with what the file holds, migrated to the current settings.
    void load();

    // The selected profile's value, "" when there is no such profile or key.
    std::string value(std::string_view key) const;
    // Stores the value into the selected profile and schedules a save; an unchanged value, or a
    // remote without a profile, changes nothing.
    void set(std::string_view key, std::string value);

    // Typed views of values: numbers (0 when the text is not one), switches, text.
    double num(std::string_view key) const;
    void setNum(std::string_view key, double x);
    bool flag(std::string_view key) const;
    void setFlag(std::string_view key, bool on);
    std::string text(std::string_view key) const { return value(key); }
    void setText(std::string_view key, std::string s) { set(key, std::move(s)); }
    // Width of the right-edge scroll strip; the file holds where it begins (edge_scroll_x).
    double stripWidth() const;
    void setStripWidth(double width);

    Binding<double> numBinding(std::string key);
    Binding<bool> flagBinding(std::string key);
    Binding<std::string> textBinding(std::string key);
    Binding<double> stripWidthBinding();

    // Per-app rules of the selected remote.
    std::vector<AppRule> selectedRules() const;
    void addRule(std::string bundle);
    void removeRule(std::string_view id);
    // A rule's override for a slot; nothing when the rule or the override is absent.
    std::optional<std::string> ruleValue(std::string_view id, std::string_view key) const;
    // Sets the override ("" overrides with no action), or removes it when value is nullopt so
    // that the profile's action applies again. An unknown rule id changes nothing.
    void setRuleValue(std::string_view id, std::string_view key, std::optional<std::string> value);
    Binding<std::optional<std::string>> ruleBinding(std::string id, std::string key);

    // The selected remote back to its model's defaults and the built-in rule.
    void resetSelected();

    // Saves 0.15 s after the last call.
    void scheduleSave();
    // Writes the file now; on success the engine re-reads it. False when the write failed (the
    // reason is logged and in-memory settings stay as they are).
    bool save();
    // The file text for the current profiles and rules.
    std::string configText() const;

    // What runs after a successful write; by default the engine's reload.
    void setReloadHandler(std::function<void()> handler) { reload_ = std::move(handler); }
    // The debounce timer, for tests that drive it.
    const QTimer& saveTimer() const { return saveTimer_; }

signals:
    void profilesChanged();
    void selectedChanged();
    void rulesChanged();
    void saved();
    void saveFailed(const QString& error);

private:
    Profile* selectedProfile();
    std::vector<AppRule>* selectedRuleList();

    QString path_;
    std::map<int, Profile> profiles_;
    std::map<int, std::vector<AppRule>> rules_;
    int selected_ = 614;
    QTimer saveTimer_;
    std::function<void()> reload_;
};

}  // namespace padlark::settings
