// Each remote model's voice settings: whether its voice button types, where the audio comes
// from, the recognition language and automatic punctuation. Kept in the user's preferences
// under "voicePerRemote" as a JSON object keyed by product id; the older single set of keys
// ("voiceEnabled", "voiceSource", "voiceLocale", "voicePunctuation") is only ever read, to
// upgrade from it.
#pragma once

#include <QByteArray>

#include <map>
#include <optional>
#include <string>

class QSettings;

namespace padlark::voice {

inline constexpr const char* kSourceMac = "mac";
inline constexpr const char* kSourceRemote = "remote";

struct VoiceRemoteSettings {
    bool enabled = true;
    std::string source = kSourceMac;  // anything but "remote" behaves as "mac"
    std::string locale = "en-US";
    bool punctuation = true;

    bool usesRemoteMic() const { return source == kSourceRemote; }
    bool operator==(const VoiceRemoteSettings&) const = default;
};

using PerRemoteVoiceSettings = std::map<int, VoiceRemoteSettings>;

namespace prefs {
inline constexpr const char* kPerRemote = "voicePerRemote";
inline constexpr const char* kOldEnabled = "voiceEnabled";
inline constexpr const char* kOldSource = "voiceSource";
inline constexpr const char* kOldLocale = "voiceLocale";
inline constexpr const char* kOldPunctuation = "voicePunctuation";
}  // namespace prefs

// Only the round-pad remotes (788, 789) can send their own microphone's audio.
bool remoteMicPossible(int pid);

// The settings that apply to a remote: the stored record or the defaults, with the source forced
// to "mac" for a remote that cannot use its own microphone.
VoiceRemoteSettings settingsFor(const PerRemoteVoiceSettings& perRemote, int pid);

// The stored form. Decoding fails (nullopt) unless the data is a JSON object whose every value
// is an object holding "enabled" (bool), "source" (string), "locale" (string) and "punctuation"
// (bool). Members whose names are not decimal integers (an optional sign allowed) that fit a
// product id are skipped.
std::optional<PerRemoteVoiceSettings> decodePerRemote(const QByteArray& data);
// nullopt when a text field is not valid UTF-8 (it would not read back as the same settings).
std::optional<QByteArray> encodePerRemote(const PerRemoteVoiceSettings& perRemote);

// Reads "voicePerRemote"; when it is missing or does not decode, builds the settings of the
// known remotes from the older keys (or the defaults) and writes them back. *upgraded (optional)
// says whether the older keys were used.
PerRemoteVoiceSettings loadPerRemote(QSettings& settings, bool* upgraded = nullptr);

// Writes "voicePerRemote"; false (and nothing written) when the settings cannot be encoded or the
// preferences cannot be written.
bool savePerRemote(QSettings& settings, const PerRemoteVoiceSettings& perRemote);

}  // namespace padlark::voice
