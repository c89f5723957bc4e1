/*
 * Turns a locale string into the paths of an installed model and checks whether any model is
 * present. normaliseLocale builds a file-name-safe id, modelAt lays out the acoustic directory,
 * language model and dictionary under root/id, and complete checks each of these on disk.
 * findModel tries the locale's own model first, then en-us for any English locale.
 */
#include "voice/pocketsphinx/pocketsphinx_model.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace padlark::voice {

namespace {

bool complete(const PocketsphinxModel& m) {
    std::error_code ec;
    namespace fs = std::filesystem;
    // The error_code overloads report a filesystem error as false instead of throwing.
    return fs::is_directory(m.acoustic, ec) && fs::is_regular_file(m.acoustic + "/mdef", ec) &&
           fs::is_regular_file(m.language, ec) && fs::is_regular_file(m.dictionary, ec);
}

PocketsphinxModel modelAt(const std::string& root, const std::string& id) {
    const std::string dir = root + "/" + id;
    // For id "en-us": root/en-us/en-us, root/en-us/en-us.lm.bin and root/en-us/cmudict-en-us.dict.
    return PocketsphinxModel{id, dir + "/" + id, dir + "/" + id + ".lm.bin", dir + "/cmudict-" + id + ".dict"};
}

}  // namespace

std::string normaliseLocale(const std::string& locale) {
    std::string out;
    for (const char c : locale) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            out += static_cast<char>(std::tolower(u));
        } else if ((c == '-' || c == '_') && !out.empty() && out.back() != '-') {
            out += '-';
        } else {
            return std::string();  // no path separators, dots or spaces get near a file name
        }
    }
    // A single trailing separator is dropped, so "en-" gives "en".
    if (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

std::optional<PocketsphinxModel> findModel(const std::string& root, const std::string& locale) {
    const std::string id = normaliseLocale(locale);
    if (id.empty()) return std::nullopt;
    const PocketsphinxModel own = modelAt(root, id);
    if (complete(own)) return own;
    // With no '-', find returns npos and the whole id is taken as the language.
    const std::string language = id.substr(0, id.find('-'));
    if (language == "en") {
        const PocketsphinxModel us = modelAt(root, "en-us");
        if (complete(us)) return us;
    }
    return std::nullopt;
}

bool anyModelInstalled(const std::string& root) {
    std::error_code ec;
    // A missing root sets ec and yields no entries, so the result is false.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        if (!entry.is_directory(ec)) continue;
        if (complete(modelAt(root, entry.path().filename().string()))) return true;
    }
    return false;
}

}  // namespace padlark::voice
