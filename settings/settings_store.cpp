/*
 * Keeps one migrated profile and one rule list per known remote, keyed by pid, with selected_
 * choosing which of them the accessors and mutators act on. Each mutation emits its change signal
 * and then restarts a single-shot timer. When the timer fires, save() renders the whole file from
 * profiles_ and rules_, writes it, and on success runs reload_, which by default is the engine's
 * reload. Bindings capture this and their key, so a binding must not be used after its store is
 * destroyed.
 */
#include "settings/settings_store.h"

#include <algorithm>

#include "engine/padlark_engine.h"
#include "settings/config_file.h"
#include "settings/rule_id.h"
#include "settings/setting_values.h"
#include "settings/store_load.h"

namespace padlark::settings {

namespace {

// A burst of edits (a slider being dragged) costs one write and one engine reload.
constexpr int kSaveDelayMs = 150;
constexpr double kDefaultStripStart = 0.95;

}  // namespace

SettingsStore& SettingsStore::shared() {
    // Allocated once and never destroyed, so the returned reference stays valid until the process
    // exits.
    static SettingsStore* store = new SettingsStore(defaultConfigPath());
    return *store;
}

SettingsStore::SettingsStore(QString configPath, QObject* parent)
    : QObject(parent), path_(std::move(configPath)), saveTimer_(this), reload_([] { padlark_engine_reload(); }) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kSaveDelayMs);
    saveTimer_.setObjectName(QStringLiteral("padlark.settings.save"));
    connect(&saveTimer_, &QTimer::timeout, this, [this] { save(); });
    // Loading here emits profilesChanged and rulesChanged before any caller can have connected to
    // them.
    load();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setSelected(int pid) {
    // Any pid is accepted; for one without a profile, reads return empty and writes do nothing.
    if (pid == selected_) return;
    selected_ = pid;
    emit selectedChanged();
}

void SettingsStore::load() {
    // migrateConfig emits an entry for every known remote, so after loading each of them has a
    // profile and a rule list, whatever the file held.
    StoreContents contents = migrateConfig(parseConfig(readConfigFile(path_)));
    profiles_ = std::move(contents.profiles);
    emit profilesChanged();
    rules_ = std::move(contents.rules);
    emit rulesChanged();
}

Profile* SettingsStore::selectedProfile() {
    auto p = profiles_.find(selected_);
    return p == profiles_.end() ? nullptr : &p->second;
}

std::vector<AppRule>* SettingsStore::selectedRuleList() {
    auto r = rules_.find(selected_);
    return r == rules_.end() ? nullptr : &r->second;
}

std::string SettingsStore::value(std::string_view key) const {
    auto p = profiles_.find(selected_);
    if (p == profiles_.end()) return {};
    auto v = p->second.find(std::string(key));
    return v == p->second.end() ? std::string() : v->second;
}

void SettingsStore::set(std::string_view key, std::string value) {
    Profile* p = selectedProfile();
    if (!p) return;
    // try_emplace tells a new key from an existing one, so adding a key with the value "" still
    // counts as a change.
    auto [slot, inserted] = p->try_emplace(std::string(key));
    if (!inserted && slot->second == value) return;
    slot->second = std::move(value);
    emit profilesChanged();
    scheduleSave();
}

double SettingsStore::num(std::string_view key) const { return parseNumber(value(key)).value_or(0); }
void SettingsStore::setNum(std::string_view key, double x) { set(key, fmt(x)); }
bool SettingsStore::flag(std::string_view key) const { return parseFlag(value(key)); }
void SettingsStore::setFlag(std::string_view key, bool on) { set(key, on ? "1" : "0"); }

double SettingsStore::stripWidth() const {
    // For example, edge_scroll_x "0.95" gives a width of about 0.05, and setStripWidth(0.1) stores
    // "0.9". Unreadable text falls back to 0.95, the edge_scroll_x default.
    return 1 - parseNumber(value("edge_scroll_x")).value_or(kDefaultStripStart);
}
void SettingsStore::setStripWidth(double width) { set("edge_scroll_x", fmt(1 - width)); }

Binding<double> SettingsStore::numBinding(std::string key) {
    return {[this, key] { return num(key); }, [this, key](const double& x) { setNum(key, x); }};
}
Binding<bool> SettingsStore::flagBinding(std::string key) {
    return {[this, key] { return flag(key); }, [this, key](const bool& on) { setFlag(key, on); }};
}
Binding<std::string> SettingsStore::textBinding(std::string key) {
    return {[this, key] { return text(key); }, [this, key](const std::string& s) { setText(key, s); }};
}
Binding<double> SettingsStore::stripWidthBinding() {
    return {[this] { return stripWidth(); }, [this](const double& w) { setStripWidth(w); }};
}

std::vector<AppRule> SettingsStore::selectedRules() const {
    auto r = rules_.find(selected_);
    return r == rules_.end() ? std::vector<AppRule>{} : r->second;
}

void SettingsStore::addRule(std::string bundle) {
    if (bundle.empty() || !selectedProfile()) return;
    std::vector<AppRule>& list = rules_[selected_];
    // sameBundle treats bundle ids that differ only in letter case as equal, so "org.videolan.VLC"
    // is refused when "org.videolan.vlc" is listed. The line above creates the list if the remote
    // had none.
    if (std::any_of(list.begin(), list.end(), [&](const AppRule& r) { return sameBundle(r.bundle, bundle); })) return;
    list.push_back(AppRule{newRuleId(), std::move(bundle), {}});
    emit rulesChanged();
    scheduleSave();
}

void SettingsStore::removeRule(std::string_view id) {
    std::vector<AppRule>* list = selectedRuleList();
    if (!list) return;
    // Every rule with this id is removed. When none matches, remove_if returns end and nothing is
    // emitted or saved.
    auto removed = std::remove_if(list->begin(), list->end(), [&](const AppRule& r) { return r.id == id; });
    if (removed == list->end()) return;
    list->erase(removed, list->end());
    emit rulesChanged();
    scheduleSave();
}

std::optional<std::string> SettingsStore::ruleValue(std::string_view id, std::string_view key) const {
    auto list = rules_.find(selected_);
    if (list == rules_.end()) return std::nullopt;
    auto rule = std::find_if(list->second.begin(), list->second.end(), [&](const AppRule& r) { return r.id == id; });
    if (rule == list->second.end()) return std::nullopt;
    auto o = rule->overrides.find(std::string(key));
    if (o == rule->overrides.end()) return std::nullopt;
    return o->second;
}

void SettingsStore::setRuleValue(std::string_view id, std::string_view key, std::optional<std::string> value) {
    std::vector<AppRule>* list = selectedRuleList();
    if (!list) return;
    auto rule = std::find_if(list->begin(), list->end(), [&](const AppRule& r) { return r.id == id; });
    if (rule == list->end()) return;
    // Unlike set(), there is no comparison: each call emits and restarts the save timer, even when
    // the value is unchanged.
    if (value)
        rule->overrides[std::string(key)] = std::move(*value);
    else
        rule->overrides.erase(std::string(key));
    emit rulesChanged();
    scheduleSave();
}

Binding<std::optional<std::string>> SettingsStore::ruleBinding(std::string id, std::string key) {
    return {[this, id, key] { return ruleValue(id, key); },
            [this, id, key](const std::optional<std::string>& v) { setRuleValue(id, key, v); }};
}

void SettingsStore::resetSelected() {
    Profile* p = selectedProfile();
    if (!p) return;
    *p = settings::defaultSettings(selected_);
    emit profilesChanged();
    // All of this remote's rules are replaced by a copy of the built-in rule, which keeps its
    // shared id.
    rules_[selected_] = {settings::vlcRule()};
    emit rulesChanged();
    scheduleSave();
}

// start() on a running timer restarts it, so a stream of edits keeps pushing the save back until
// 150 ms pass without one.
void SettingsStore::scheduleSave() { saveTimer_.start(); }

bool SettingsStore::save() {
    saveTimer_.stop();  // a save now makes a pending one redundant
    QString error;
    // On failure the timer is already stopped and nothing re-arms it, so the next write happens
    // only after the next edit or an explicit save().
    if (!writeConfigFile(path_, configText(), &error)) {
        qWarning("Padlark: couldn't save settings: %s", qUtf8Printable(error));
        emit saveFailed(error);
        return false;
    }
    emit saved();
    // setReloadHandler can leave reload_ empty; an empty function is skipped.
    if (reload_) reload_();
    return true;
}

std::string SettingsStore::configText() const { return settings::configText(profiles_, rules_); }

}  // namespace padlark::settings
