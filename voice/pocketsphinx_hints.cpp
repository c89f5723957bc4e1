/*
 * Turns contextual hints into a JSGF grammar for the embedded recogniser and shapes what the
 * recogniser returns. hintGrammar runs each hint through hintWords. It keeps a hint only when the
 * caller's `known` predicate accepts every one of its words, and joins the distinct phrases with "
 * | " into one public rule. preferHintReading then chooses between the grammar reading and the
 * dictation reading by speech frames, and formatDictation turns a dictation reading into typed
 * text.
 */
#include "voice/pocketsphinx_hints.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace padlark::voice {

std::vector<std::string> hintWords(const std::string& hint) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < hint.size()) {
        while (i < hint.size() && hint[i] == ' ') ++i;
        std::size_t end = hint.find(' ', i);
        if (end == std::string::npos) end = hint.size();
        std::string word = hint.substr(i, end - i);
        i = end;
        // The dictionary is plain ASCII; a word with other letters cannot be in it.
        if (std::any_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return {};
        auto edge = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
        while (!word.empty() && edge(word.front())) word.erase(word.begin());
        while (!word.empty() && edge(word.back())) word.pop_back();
        // A word made only of punctuation is dropped rather than failing the hint, so "Save - now"
        // gives "save", "now".
        if (word.empty()) continue;
        for (char& c : word) {
            const auto u = static_cast<unsigned char>(c);
            // Any other inner character rejects the whole hint: "don't" passes, while "e-mail"
            // makes the function return empty.
            if (u >= 0x80 || (!std::isalnum(u) && c != '\'')) return {};
            c = static_cast<char>(std::tolower(u));
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string hintGrammar(const std::vector<std::string>& hints,
                        const std::function<bool(const std::string&)>& known, int* used) {
    std::set<std::string> seen;
    std::string alternatives;
    for (const std::string& hint : hints) {
        const std::vector<std::string> words = hintWords(hint);
        // std::all_of is true on an empty list, so the empty check is what keeps a rejected hint
        // from becoming an empty alternative.
        if (words.empty() || !std::all_of(words.begin(), words.end(), known)) continue;
        std::string phrase;
        for (const std::string& w : words) phrase += (phrase.empty() ? "" : " ") + w;
        // Duplicates are found after normalising, so "Open File" and "open file!" become one
        // alternative and count once in *used.
        if (!seen.insert(phrase).second) continue;
        alternatives += (alternatives.empty() ? "" : " | ") + phrase;
    }
    if (used) *used = static_cast<int>(seen.size());
    if (alternatives.empty()) return std::string();
    return "#JSGF V1.0;\ngrammar hints;\npublic <hint> = " + alternatives + ";\n";
}

bool preferHintReading(int hintSpeechFrames, int dictationSpeechFrames) {
    // With 40 dictation frames the hint reading needs at least 30. Zero hint frames is never
    // preferred, even when dictation also has zero.
    return hintSpeechFrames > 0 && hintSpeechFrames >= kHintCoverage * dictationSpeechFrames;
}

std::string formatDictation(const std::string& words, bool punctuation) {
    if (!punctuation || words.empty()) return words;
    std::string out = " " + words + " ";
    for (std::size_t at = 0; (at = out.find(" i ", at)) != std::string::npos; ++at) out[at + 1] = 'I';
    out = out.substr(1, out.size() - 2);
    // words is not empty here, so out keeps at least one character after the trim.
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
}

}  // namespace padlark::voice
