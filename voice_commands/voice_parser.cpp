/*
 * parseVoice first fixes mishearings, splits the utterance at spaces and normalises each word into
 * a parallel list. It then tries the whole utterance as a custom phrase, a delete phrase and a
 * solo command, in that order. Failing those, a Scanner walks the words left to right, trying at
 * each index a key press, an inline command and a custom phrase before keeping the raw word as
 * pending text. A command flushes the pending words into one text step first, so steps keep spoken
 * order; matching uses normalised words, while typed text keeps the raw ones.
 */
#include "voice_commands/voice_parser.h"

#include <algorithm>
#include <optional>

#include "actions/key_labels.h"
#include "voice_commands/voice_text.h"
#include "voice_commands/voice_words.h"

namespace padlark::voice_commands {

namespace {

// Custom command titles show the phrase inside these curly quotes.
constexpr std::string_view openQuote = "\u201C";
constexpr std::string_view closeQuote = "\u201D";
constexpr std::string_view keyPrefix = "key:";

// command points into the span passed to parseVoice, so a Candidate must not outlive that call.
struct Candidate {
    const CustomCommand* command = nullptr;
    std::vector<std::string> pieces;  // the normalised phrase, word by word
};

struct KeyPress {
    std::string action;
    std::string title;
    std::size_t end = 0;  // index of the first word after the key press
};

std::string customTitle(const CustomCommand& command) {
    std::string title(openQuote);
    title += command.phrase;
    title += closeQuote;
    return title;
}

// Skips empty words so no double space appears: {"new", "", "line"} gives "new line".
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (word.empty()) continue;
        if (!out.empty()) out.push_back(' ');
        out += word;
    }
    return out;
}

std::string joinedKeepingEmpty(const std::vector<std::string>& pieces) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out += pieces[i];
    }
    return out;
}

// Holds references to parseVoice's locals and must not outlive that call.
class Scanner {
public:
    Scanner(const std::vector<std::string_view>& raw, const std::vector<std::string>& norm,
            const std::vector<Candidate>& candidates)
        : raw_(raw), norm_(norm), candidates_(candidates) {}

    // Key presses are tried before inline and custom commands, so "press" or "hit" followed by a
    // known key is read as a key press even where a custom phrase begins the same way.
    std::vector<VoiceStep> run() {
        std::size_t i = 0;
        while (i < raw_.size()) {
            if (std::optional<KeyPress> press = keyPressAt(i)) {
                flush();
                steps_.push_back(VoiceStep::makeAction(std::move(press->action), std::move(press->title)));
                i = press->end;
                continue;
            }
            if (std::size_t used = inlineCommandAt(i)) {
                i += used;
                continue;
            }
            if (std::size_t used = customCommandAt(i)) {
                i += used;
                continue;
            }
            pending_.push_back(raw_[i]);
            ++i;
        }
        flush();
        return std::move(steps_);
    }

private:
    // An empty list never matches, and a phrase that would run past the last word is refused
    // before comparing.
    bool matchesAt(std::size_t i, std::span<const std::string> pieces) const {
        if (pieces.empty() || i + pieces.size() > norm_.size()) return false;
        return std::equal(pieces.begin(), pieces.end(), norm_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    bool wordIs(std::size_t k, std::string_view word) const {
        return k < norm_.size() && norm_[k] == word;
    }

    // Tracing "hit ctrl shift space bar key": each modifier name that modifierForWord returns is
    // kept once, the key is "space", "bar" moves last on, "key" moves it again, and end is the
    // index after "key". When no key code is found, the press is refused and the word stays text.
    std::optional<KeyPress> keyPressAt(std::size_t i) const {
        if (!wordIs(i, "press") && !wordIs(i, "hit")) return std::nullopt;
        std::size_t k = i + 1;
        if (k >= norm_.size()) return std::nullopt;

        std::vector<std::string_view> modifiers;
        while (k < norm_.size()) {
            std::optional<std::string_view> modifier = modifierForWord(norm_[k]);
            if (!modifier) break;
            if (std::find(modifiers.begin(), modifiers.end(), *modifier) == modifiers.end()) {
                modifiers.push_back(*modifier);
            }
            ++k;
        }
        if (k >= norm_.size()) return std::nullopt;

        std::string_view key = norm_[k];
        std::size_t last = k;  // the last word this key press uses

        // Page up and page down take two words and return at once, with end just past "up" or
        // "down".
        if (key == "page" && (wordIs(k + 1, "up") || wordIs(k + 1, "down"))) {
            const bool up = wordIs(k + 1, "up");
            return KeyPress{spec(modifiers, up ? 116 : 121), up ? "Page Up" : "Page Down", k + 2};
        }
        if (key == "space" && wordIs(k + 1, "bar")) last = k + 1;
        // An empty alias leaves the key word as spoken.
        if (std::optional<std::string_view> alias = keyAliasFor(key); alias && !alias->empty()) {
            key = *alias;
        }
        if (wordIs(last + 1, "arrow") || wordIs(last + 1, "key")) ++last;

        std::optional<int> code = keyCodeForWord(key);
        if (!code) return std::nullopt;
        std::string action = spec(modifiers, *code);
        std::string title = actions::shortcutTitle(std::string_view(action).substr(keyPrefix.size()));
        return KeyPress{std::move(action), std::move(title), last + 1};
    }

    // The split phrases are built once, on the first call, in inlineCommands() order, so c indexes
    // both lists.
    std::size_t inlineCommandAt(std::size_t i) {
        static const std::vector<std::vector<std::string_view>> phraseWords = [] {
            std::vector<std::vector<std::string_view>> all;
            for (const InlineCommand& command : inlineCommands()) all.push_back(splitAtSpaces(command.phrase));
            return all;
        }();
        for (std::size_t c = 0; c < inlineCommands().size(); ++c) {
            const InlineCommand& command = inlineCommands()[c];
            const std::vector<std::string_view>& words = phraseWords[c];
            if (i + words.size() > norm_.size()) continue;
            if (!std::equal(words.begin(), words.end(), norm_.begin() + static_cast<std::ptrdiff_t>(i))) {
                continue;
            }
            flush();
            for (std::string_view action : command.actions) {
                steps_.push_back(VoiceStep::makeAction(std::string(action), std::string(command.title)));
            }
            return words.size();
        }
        return 0;
    }

    // The candidates arrive sorted longest first, so the first match is the longest phrase that
    // fits at i.
    std::size_t customCommandAt(std::size_t i) {
        for (const Candidate& candidate : candidates_) {
            if (!matchesAt(i, candidate.pieces)) continue;
            flush();
            steps_.push_back(VoiceStep::makeAction(candidate.command->action, customTitle(*candidate.command)));
            return candidate.pieces.size();
        }
        return 0;
    }

    // Text around a command becomes its own step, without the separating spaces and without
    // the clause punctuation that led up to the command.
    void flush() {
        if (pending_.empty()) return;
        std::string text;
        for (std::string_view word : pending_) {
            if (!text.empty()) text.push_back(' ');
            text.append(word);
        }
        pending_.clear();
        // "Dear John," ahead of "new paragraph" becomes "Dear John"; text left empty adds no step.
        while (!text.empty() && (text.back() == ',' || text.back() == ';' || text.back() == ':')) {
            text.pop_back();
        }
        if (!text.empty()) steps_.push_back(VoiceStep::makeText(std::move(text)));
    }

    const std::vector<std::string_view>& raw_;
    const std::vector<std::string>& norm_;
    const std::vector<Candidate>& candidates_;
    std::vector<std::string_view> pending_;
    std::vector<VoiceStep> steps_;
};

}  // namespace

// Each of the four names is written at most once, in fixed order: ({"alt", "ctrl", "alt"}, 5)
// gives "key:ctrl+alt+5". Names outside the four are dropped.
std::string spec(std::span<const std::string_view> modifiers, int keyCode) {
    std::string action(keyPrefix);
    for (std::string_view name : {"ctrl", "alt", "shift", "cmd"}) {
        if (std::find(modifiers.begin(), modifiers.end(), name) != modifiers.end()) {
            action.append(name);
            action.push_back('+');
        }
    }
    action += std::to_string(keyCode);
    return action;
}

// The phrase is normalised and joined as an utterance would be, then compared with solo, inline
// and delete phrases in that order; the first equal one names the command, and a phrase with no
// words says none.
std::optional<std::string> builtInCommandSaying(std::string_view phrase) {
    const std::string said = joined(normalisePhrase(phrase));
    if (said.empty()) return std::nullopt;
    for (const SoloCommand& command : soloCommands())
        for (std::string_view solo : command.phrases)
            if (solo == said) return std::string(command.title);
    for (const InlineCommand& command : inlineCommands())
        if (command.phrase == said) return std::string(command.title);
    for (std::string_view deleting : deletePhrases())
        if (deleting == said) return std::string("Delete That");
    return std::nullopt;
}

std::vector<VoiceStep> parseVoice(std::string_view text, std::span<const CustomCommand> custom,
                                  bool commandsOn) {
    std::string fixed;
    if (commandsOn) {
        fixed = fixMishearings(text);
        text = fixed;
    }

    const std::vector<std::string_view> raw = splitAtSpaces(text);
    // With commands off, or text of spaces alone, the text goes out as one step; empty text gives
    // no steps.
    if (!commandsOn || raw.empty()) {
        if (text.empty()) return {};
        return {VoiceStep::makeText(std::string(text))};
    }

    std::vector<std::string> norm;
    norm.reserve(raw.size());
    // norm[k] is raw[k] normalised, so an index found by matching norm picks out the same word in
    // raw.
    for (std::string_view word : raw) norm.push_back(normaliseWord(word));
    const std::string utterance = joined(norm);

    std::vector<Candidate> candidates;
    for (const CustomCommand& command : custom) {
        if (command.phrase.empty()) continue;
        candidates.push_back({&command, normalisePhrase(command.phrase)});
    }

    // A phrase of spaces alone has no words to say, so it never matches, not even an utterance
    // made only of punctuation.
    for (const Candidate& candidate : candidates) {
        // Custom phrases are checked before delete and solo phrases, so a user's phrase equal to
        // one of those takes its place.
        if (!candidate.pieces.empty() && joinedKeepingEmpty(candidate.pieces) == utterance) {
            return {VoiceStep::makeAction(candidate.command->action, customTitle(*candidate.command))};
        }
    }
    for (std::string_view phrase : deletePhrases()) {
        if (phrase == utterance) return {VoiceStep::makeDeleteLast()};
    }
    for (const SoloCommand& command : soloCommands()) {
        for (std::string_view phrase : command.phrases) {
            if (phrase == utterance) {
                return {VoiceStep::makeAction(std::string(command.action), std::string(command.title))};
            }
        }
    }

    // Longer phrases first, so "open mail" wins over "open"; equal lengths keep stored order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.pieces.size() > b.pieces.size();
    });
    return Scanner(raw, norm, candidates).run();
}

}  // namespace padlark::voice_commands
