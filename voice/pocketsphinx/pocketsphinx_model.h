// Where the embedded recogniser finds its model for a locale. A model folder <root>/<id> holds
// the acoustic model <id>/, the language model <id>.lm.bin and the dictionary cmudict-<id>.dict
// (Debian's pocketsphinx-en-us lays out "en-us" so). English locales without a model of their
// own use the US-English one.
#pragma once

#include <optional>
#include <string>

namespace padlark::voice {

inline constexpr const char* kPocketsphinxModelRoot = "/usr/share/pocketsphinx/model";

struct PocketsphinxModel {
    std::string id;          // "en-us"
    std::string acoustic;    // folder
    std::string language;    // n-gram model file
    std::string dictionary;  // pronunciation dictionary
};

// "en-US", "en_GB", "EN-au" -> "en-us", "en-gb", "en-au"; "" for an empty or malformed identifier.
std::string normaliseLocale(const std::string& locale);

// The model for a locale under root: its own if installed and complete, else for an English
// locale the US-English model; nothing when neither is usable.
std::optional<PocketsphinxModel> findModel(const std::string& root, const std::string& locale);

// True when some complete model is installed under root.
bool anyModelInstalled(const std::string& root);

}  // namespace padlark::voice
