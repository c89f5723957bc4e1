// The dictionary the dictation search is given, and pronunciations for the words it leaves out.
//
// Dictation can only ever produce words its language model knows: the model's dictionary has
// about 126 000 words, the language model 72 500. The other words cost the search the same
// per-word tables, hash entries and word map as the rest while never being searched, so the
// dictation decoder loads only the dictionary lines of words the language model knows, in the
// dictionary's own order (the search tree is built the same way from the same words). The
// command grammar may still need any word of the whole dictionary (a custom phrase's words):
// `FullDictionary` looks those up in the file itself.
#pragma once

#include <map>
#include <string>

namespace padlark::voice {

// A dictionary file in memory, holding the lines of `dictionary` whose word (without its "(2)"
// alternative marker) the language model at `languageModel` knows. `path()` names it for the
// decoder while the object lives. Invalid (path() empty, *error says why) when either file
// cannot be read.
class DictationDictionary {
public:
    DictationDictionary(const std::string& dictionary, const std::string& languageModel, std::string* error);
    ~DictationDictionary();
    DictationDictionary(const DictationDictionary&) = delete;
    DictationDictionary& operator=(const DictationDictionary&) = delete;

    const std::string& path() const { return path_; }
    std::size_t words() const { return words_; }  // lines kept

private:
    int fd_ = -1;
    std::string path_;
    std::size_t words_ = 0;
};

// Pronunciations read from a dictionary file on demand; each word's answer (found or not) is
// kept, so the file is read again only for words not asked before.
class FullDictionary {
public:
    explicit FullDictionary(std::string path) : path_(std::move(path)) {}
    // The phones of the word's first pronunciation, or "" when the file has none.
    std::string pronunciation(const std::string& word);

private:
    std::string path_;
    std::map<std::string, std::string> known_;
};

}  // namespace padlark::voice
