/*
 * Keeps each remote model's voice settings as one JSON blob in QSettings, and builds them once
 * from the older single-set keys when that blob is missing or unreadable. decodePerRemote and
 * encodePerRemote convert between the map and its stored bytes. loadPerRemote and savePerRemote
 * wrap them for the settings store. On the fallback path, loadPerRemote writes the blob back
 * through savePerRemote. settingsFor and remoteMicPossible turn the map into the settings that
 * apply to one product id.
 */
#include "voice/controller/voice_remote_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>

#include <charconv>
#include <limits>

#include "settings/remote_models.h"
#include "voice_commands/stored_switch.h"

namespace padlark::voice {

namespace {

constexpr const char* kEnabled = "enabled";
constexpr const char* kSource = "source";
constexpr const char* kLocale = "locale";
constexpr const char* kPunctuation = "punctuation";

// A member name as a product id: decimal digits with an optional sign, nothing else.
std::optional<int> productId(const QString& name) {
    const QByteArray text = name.toUtf8();
    const char* first = text.constData();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    // The parse is into long long, so a name that fits long long but not int is still rejected
    // here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// A record decodes only when all four keys are present with the exact JSON types. Extra keys are
// ignored, and any string is accepted as source or locale.
std::optional<VoiceRemoteSettings> record(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue enabled = o.value(QLatin1String(kEnabled));
    const QJsonValue source = o.value(QLatin1String(kSource));
    const QJsonValue locale = o.value(QLatin1String(kLocale));
    const QJsonValue punctuation = o.value(QLatin1String(kPunctuation));
    if (!enabled.isBool() || !source.isString() || !locale.isString() || !punctuation.isBool())
        return std::nullopt;
    VoiceRemoteSettings s;
    s.enabled = enabled.toBool();
    s.source = source.toString().toStdString();
    s.locale = locale.toString().toStdString();
    s.punctuation = punctuation.toBool();
    return s;
}

// Invalid UTF-8 is replaced during the QString round trip, so the bytes no longer compare equal.
bool validUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdString() == text;
}

// Only a value stored as a string counts. Any other variant type gives nullopt, so the caller's
// default is used.
std::optional<std::string> storedString(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    return std::nullopt;
}

}  // namespace

bool remoteMicPossible(int pid) { return settings::isRoundPad(pid); }

VoiceRemoteSettings settingsFor(const PerRemoteVoiceSettings& perRemote, int pid) {
    const auto it = perRemote.find(pid);
    // A pid with no record gets the struct defaults. A stored "remote" source is still forced to
    // "mac" below when that pid cannot use its own microphone.
    VoiceRemoteSettings s = it != perRemote.end() ? it->second : VoiceRemoteSettings{};
    if (!remoteMicPossible(pid)) s.source = kSourceMac;
    return s;
}

std::optional<PerRemoteVoiceSettings> decodePerRemote(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    PerRemoteVoiceSettings out;
    // Every record must decode, even those under names that are then skipped.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<VoiceRemoteSettings> s = record(it.value());
        // One malformed record rejects the whole blob, and loadPerRemote then rebuilds from the
        // older keys.
        if (!s) return std::nullopt;
        // Names like "7", "+7" and "07" all map to pid 7. Whichever is iterated last overwrites
        // the others.
        if (const std::optional<int> pid = productId(it.key())) out[*pid] = *s;
    }
    return out;
}

std::optional<QByteArray> encodePerRemote(const PerRemoteVoiceSettings& perRemote) {
    QJsonObject object;
    for (const auto& [pid, s] : perRemote) {
        // A single unencodable string fails the whole encode, so savePerRemote writes nothing
        // rather than a partial map.
        if (!validUtf8(s.source) || !validUtf8(s.locale)) return std::nullopt;
        QJsonObject o;
        o.insert(QLatin1String(kEnabled), s.enabled);
        o.insert(QLatin1String(kSource), QString::fromStdString(s.source));
        o.insert(QLatin1String(kLocale), QString::fromStdString(s.locale));
        o.insert(QLatin1String(kPunctuation), s.punctuation);
        object.insert(QString::number(pid), o);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PerRemoteVoiceSettings loadPerRemote(QSettings& settings, bool* upgraded) {
    const QVariant stored = settings.value(QLatin1String(prefs::kPerRemote));
    // A blob that is present but fails to decode falls through to the rebuild below, and the
    // rebuild then overwrites it.
    if (stored.isValid()) {
        if (std::optional<PerRemoteVoiceSettings> decoded = decodePerRemote(stored.toByteArray())) {
            if (upgraded) *upgraded = false;
            return std::move(*decoded);
        }
    }
    // Each older key falls back on its own: a missing or wrongly typed value takes the default
    // (enabled, "en-US", punctuation on).
    VoiceRemoteSettings base;
    base.enabled = voice_commands::storedSwitch(settings.value(QLatin1String(prefs::kOldEnabled))).value_or(true);
    base.locale = storedString(settings.value(QLatin1String(prefs::kOldLocale))).value_or("en-US");
    base.punctuation = voice_commands::storedSwitch(settings.value(QLatin1String(prefs::kOldPunctuation))).value_or(true);
    const bool oldRemote =
        storedString(settings.value(QLatin1String(prefs::kOldSource))) == std::string(kSourceRemote);
    PerRemoteVoiceSettings out;
    for (const int pid : settings::knownRemotes) {
        VoiceRemoteSettings s = base;
        // Only round-pad remotes inherit an older "remote" source; every other known remote gets
        // "mac".
        s.source = settings::isRoundPad(pid) && oldRemote ? kSourceRemote : kSourceMac;
        out[pid] = s;
    }
    // Writing the rebuilt map back means later loads take the decode path. *upgraded is true here
    // even when no older key was stored.
    savePerRemote(settings, out);
    if (upgraded) *upgraded = true;
    return out;
}

bool savePerRemote(QSettings& settings, const PerRemoteVoiceSettings& perRemote) {
    const std::optional<QByteArray> data = encodePerRemote(perRemote);
    // Encoding first keeps a failed encode from touching the stored value.
    if (!data) return false;
    settings.setValue(QLatin1String(prefs::kPerRemote), *data);
    // sync() flushes to storage, so status() reflects the write itself rather than only the
    // in-memory change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace padlark::voice
