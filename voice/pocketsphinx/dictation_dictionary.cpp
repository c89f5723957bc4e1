#include "voice/pocketsphinx/dictation_dictionary.h"

#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace padlark::voice {

namespace {

// The word a dictionary line is for: its first field without an alternative's "(n)".
std::string_view headword(std::string_view line) {
    std::string_view word = line.substr(0, line.find_first_of(" \t"));
    if (const std::size_t paren = word.find('('); paren != std::string_view::npos && paren > 0)
        word = word.substr(0, paren);
    return word;
}

// Every word of the language model, or false when it cannot be read.
bool vocabulary(const std::string& path, std::unordered_set<std::string>* words) {
    // The library's progress lines are not wanted (the decoders are told the same).
    err_set_logfile("/dev/null");
    // Probabilities are not used here; any log base reads the words.
    logmath_t* lmath = logmath_init(1.0001, 0, 0);
    if (!lmath) return false;
    ngram_model_t* lm = ngram_model_read(nullptr, path.c_str(), NGRAM_AUTO, lmath);
    if (lm) {
        const uint32 count = ngram_model_get_counts(lm)[0];
        words->reserve(count);
        for (uint32 wid = 0; wid < count; ++wid)
            if (const char* w = ngram_word(lm, static_cast<int32>(wid))) words->emplace(w);
        ngram_model_free(lm);
    }
    logmath_free(lmath);
    return lm != nullptr;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

DictationDictionary::DictationDictionary(const std::string& dictionary, const std::string& languageModel,
                                         std::string* error) {
    std::unordered_set<std::string> known;
    if (!vocabulary(languageModel, &known)) {
        *error = "cannot read the language model " + languageModel;
        return;
    }
    std::ifstream in(dictionary);
    if (!in) {
        *error = "cannot read the dictionary " + dictionary;
        return;
    }
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (!known.count(std::string(headword(line)))) continue;
        kept += line;
        kept += '\n';
        ++words_;
    }
    // Held in memory, not on disk: nothing is left behind, and the decoder reads it by name.
    fd_ = ::memfd_create("padlark-dictation-dictionary", MFD_CLOEXEC);
    if (fd_ < 0 || !writeAll(fd_, kept)) {
        *error = "cannot hold the dictation dictionary in memory";
        return;
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

DictationDictionary::~DictationDictionary() {
    if (fd_ >= 0) ::close(fd_);
}

std::string FullDictionary::pronunciation(const std::string& word) {
    if (const auto it = known_.find(word); it != known_.end()) return it->second;
    // As the decoder's own dictionary reads words: ASCII letters in either case are the same.
    auto same = [&](std::string_view entry) {
        if (entry.size() != word.size()) return false;
        for (std::size_t i = 0; i < entry.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(entry[i])) != std::tolower(static_cast<unsigned char>(word[i])))
                return false;
        return true;
    };
    std::string phones;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string::npos || !same(std::string_view(line).substr(0, space))) continue;
        // Phones one space apart, as the decoder gives them.
        std::istringstream fields(line.substr(space));
        for (std::string phone; fields >> phone;) phones += (phones.empty() ? "" : " ") + phone;
        break;
    }
    known_.emplace(word, phones);
    return phones;
}

}  // namespace padlark::voice
