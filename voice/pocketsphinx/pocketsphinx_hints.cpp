/*
 * Splits hint text into dictionary words, and chooses between the dictation reading and the
 * command grammar reading of one utterance. chooseTranscript finds the command after the last
 * garbage word with commandStart and drops it when its mean per-frame acoustic fit falls below
 * kMinCommandFit. It then compares the loud frames each reading covers and asks sureOfCommand,
 * which combines the grammar's margin, dictationAgrees, commandFit and worstWordFit. Every
 * function is stateless; frame ranges come from TimedWord and are clipped to the score and
 * loudness vectors.
 */
#include "voice/pocketsphinx/pocketsphinx_hints.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "voice/pocketsphinx/pocketsphinx_grammar.h"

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
        // A word made only of punctuation, such as "--", is skipped rather than rejecting the
        // hint.
        if (word.empty()) continue;
        for (char& c : word) {
            const auto u = static_cast<unsigned char>(c);
            // Punctuation inside a word empties the whole result, so "a-b" gives no words at all,
            // while apostrophes stay and "don't" is kept whole.
            if (u >= 0x80 || (!std::isalnum(u) && c != '\'')) return {};
            c = static_cast<char>(std::tolower(u));
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool preferHintReading(int hintSpeechFrames, int dictationSpeechFrames) {
    // Example: 30 hint frames against 40 dictation frames gives 30 >= 0.75 * 40, so the hint is
    // preferred; with no hint frames it never is, even when dictation has none.
    return hintSpeechFrames > 0 && hintSpeechFrames >= kHintCoverage * dictationSpeechFrames;
}

namespace {

constexpr int kMinCommandFramesAlone = 40;  // 0.4 s of words when dictation heard none

// Inclusive on both ends: a word spanning frames 10..19 counts 10.
int frames(const TimedWord& w) { return w.last - w.first + 1; }

// The frames of a word that hold speech.
int loudFrames(const TimedWord& w, const std::vector<std::uint8_t>& loud) {
    // Without loudness data, every frame of the word counts as speech.
    if (loud.empty()) return frames(w);
    int n = 0;
    // Clipped to 0 and to loud's length, so frames past the known loudness add nothing.
    for (int f = std::max(w.first, 0); f <= w.last && f < static_cast<int>(loud.size()); ++f) n += loud[static_cast<std::size_t>(f)];
    return n;
}

std::string joinWords(const std::vector<TimedWord>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : " ") + words[i].word;
    return out;
}

// The first word of the command that ends a grammar reading (the word after its last garbage
// word); grammar.size() when the reading ended in garbage.
std::size_t commandStart(const std::vector<TimedWord>& grammar) {
    // from ends one past the last garbage word: 0 when there is no garbage, so the whole reading
    // is the command, and size() when the reading ends in garbage.
    std::size_t from = 0;
    for (std::size_t i = 0; i < grammar.size(); ++i)
        if (isGarbageWord(grammar[i].word)) from = i + 1;
    return from;
}

}  // namespace

double commandFit(const std::vector<TimedWord>& grammar, const AcousticFit& fit) {
    const std::size_t from = commandStart(grammar);
    if (from >= grammar.size() || fit.dictation.empty() || fit.grammar.empty()) return 0;
    const int first = std::max(grammar[from].first, 0);
    // Clipped to the shorter score vector, so a word reaching past either score is cut off there.
    const int last = std::min({grammar.back().last, static_cast<int>(fit.dictation.size()) - 1,
                               static_cast<int>(fit.grammar.size()) - 1});
    if (last < first) return 0;
    double sum = 0;
    for (int f = first; f <= last; ++f) {
        const auto at = static_cast<std::size_t>(f);
        sum += static_cast<double>(fit.grammar[at]) - static_cast<double>(fit.dictation[at]);
    }
    // Example: frames 5..7 with grammar-minus-dictation of -1, -2 and -3 give -2.
    return sum / (last - first + 1);
}

namespace {

// Mean of grammar minus dictation over frames first..last (clipped to the scores); false when
// no frame is left.
bool meanFit(const AcousticFit& fit, int first, int last, double* out) {
    first = std::max(first, 0);
    last = std::min({last, static_cast<int>(fit.dictation.size()) - 1, static_cast<int>(fit.grammar.size()) - 1});
    if (last < first) return false;
    double sum = 0;
    for (int f = first; f <= last; ++f) {
        const auto at = static_cast<std::size_t>(f);
        sum += static_cast<double>(fit.grammar[at]) - static_cast<double>(fit.dictation[at]);
    }
    *out = sum / (last - first + 1);
    return true;
}

}  // namespace

double worstWordFit(const std::vector<TimedWord>& grammar, const AcousticFit& fit) {
    const std::size_t from = commandStart(grammar);
    if (from >= grammar.size() || fit.dictation.empty() || fit.grammar.empty()) return 0;
    double worst = 0;
    bool any = false;
    for (std::size_t i = from; i < grammar.size(); ++i) {
        double f = 0;
        // A word lying wholly outside the scores is skipped; when every word is, the result stays
        // 0.
        if (!meanFit(fit, grammar[i].first, grammar[i].last, &f)) continue;
        worst = any ? std::min(worst, f) : f;
        any = true;
    }
    return worst;
}

bool dictationAgrees(const std::vector<TimedWord>& dictation, const std::vector<TimedWord>& grammar) {
    const std::size_t from = commandStart(grammar);
    if (from >= grammar.size()) return false;
    const int start = grammar[from].first;
    std::size_t i = from;
    for (const TimedWord& w : dictation) {
        // A dictation word belongs to the command span when its integer middle frame is at or
        // after the command's first frame; a word over 8..11 has middle 9.
        if ((w.first + w.last) / 2 < start) continue;
        // An extra dictation word after the command's words also fails the match.
        if (i >= grammar.size() || w.word != grammar[i].word) return false;
        ++i;
    }
    return i == grammar.size();
}

bool sureOfCommand(const std::vector<TimedWord>& dictation, const std::vector<TimedWord>& grammar,
                   const AcousticFit& fit) {
    if (fit.dictation.empty() || fit.grammar.empty()) return true;
    // The margin is checked before agreement, so a dictation that agrees cannot rescue a command
    // with a close rival.
    if (fit.commandMargin < kSureMargin) return false;
    if (dictationAgrees(dictation, grammar)) return true;
    return commandFit(grammar, fit) >= kSureCommandFit && worstWordFit(grammar, fit) >= kSureWordFit;
}

std::string chooseTranscript(const std::vector<TimedWord>& dictation, const std::vector<TimedWord>& grammar,
                             bool punctuation, bool* command, const std::vector<std::uint8_t>& loud,
                             const AcousticFit& fit, std::string* unsure) {
    if (command) *command = false;
    if (unsure) unsure->clear();
    std::string dictated = joinWords(dictation, 0, dictation.size());
    // The command is what follows the last garbage word; nothing when the grammar ended in
    // garbage. Then it must fit the sounds nearly as well as dictation does.
    const std::size_t commandFrom = commandStart(grammar);
    if (commandFrom >= grammar.size()) return formatDictation(dictated, punctuation);
    if (!fit.dictation.empty() && !fit.grammar.empty() && commandFit(grammar, fit) < kMinCommandFit)
        return formatDictation(dictated, punctuation);
    // For a lone command, no dictation word counts as before it, so coverage is compared against
    // the whole dictation.
    const bool afterGarbage = commandFrom > 0;

    int commandFrames = 0;
    int commandLoud = 0;
    for (std::size_t i = commandFrom; i < grammar.size(); ++i) {
        commandFrames += frames(grammar[i]);
        commandLoud += loudFrames(grammar[i], loud);
    }
    const int commandStart = grammar[commandFrom].first;

    // Dictation words whose middle lies before the command are the dictated text.
    std::size_t before = 0;
    int afterFrames = 0;
    int afterLoud = 0;
    for (const TimedWord& w : dictation) {
        if (afterGarbage && (w.first + w.last) / 2 < commandStart) {
            ++before;
        } else {
            afterFrames += frames(w);
            afterLoud += loudFrames(w, loud);
        }
    }
    // Coverage is compared over loud frames only, so dictation's last word running into the
    // silence after it does not inflate its side.
    if (!preferHintReading(commandLoud, afterLoud)) return formatDictation(dictated, punctuation);
    // When dictation heard nothing in the command's span, a command shorter than
    // kMinCommandFramesAlone is treated as a blip.
    if (afterFrames == 0 && commandFrames < kMinCommandFramesAlone) return formatDictation(dictated, punctuation);
    const std::string spoken = joinWords(grammar, commandFrom, grammar.size());
    if (!sureOfCommand(dictation, grammar, fit)) {
        if (unsure) *unsure = spoken;
        // A lone command types nothing; after dictated words, all of dictation is typed, so a
        // sentence the grammar misheard as ending in a command loses none of its words.
        return before == 0 ? std::string() : formatDictation(dictated, punctuation);
    }
    if (command) *command = true;
    if (before == 0) return spoken;
    // Example: dictation "hello there press enter" with two words before the command gives "Hello
    // there. press enter".
    return formatDictation(joinWords(dictation, 0, before), punctuation) + " " + spoken;
}

std::string formatDictation(const std::string& words, bool punctuation) {
    if (!punctuation || words.empty()) return words;
    std::string out = " " + words + " ";
    for (std::size_t at = 0; (at = out.find(" i ", at)) != std::string::npos; ++at) out[at + 1] = 'I';
    // Drops the padding before the first letter is raised and the full stop added.
    out = out.substr(1, out.size() - 2);
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
}

}  // namespace padlark::voice
