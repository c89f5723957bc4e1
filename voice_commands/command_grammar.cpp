/*
 * Builds the word network for the command language out of the parser's own tables. addCommands
 * normalises each phrase through phraseWords, adds each distinct word sequence once as a path
 * between the two given states, then adds the key-press paths. addPhrase chains one arc per word
 * through new states, and netWords collects the vocabulary the recogniser must know.
 */
#include "voice_commands/command_grammar.h"

#include <algorithm>
#include <set>

#include "voice_commands/voice_text.h"
#include "voice_commands/voice_words.h"

namespace padlark::voice_commands {

namespace {

bool isDigit(std::string_view word) { return word.size() == 1 && word[0] >= '0' && word[0] <= '9'; }

// "press" / "hit", any modifiers (repeats allowed, as the parser allows them), then a key: a key
// word with an optional "arrow" or "key" after it, "space bar", or "page up" / "page down".
void addKeyPresses(WordNet& net, int from, int to) {
    // This state has an arc back to itself for each modifier, so any number of modifiers,
    // including none, can come before the key.
    const int modifiers = net.addState();
    net.addArc(from, modifiers, "press");
    net.addArc(from, modifiers, "hit");
    for (const ModifierWord& m : modifierWords()) net.addArc(modifiers, modifiers, std::string(m.word));

    const int key = net.addState();
    for (const KeyWord& k : keyWords()) {
        // Single-digit key words get no arc here.
        if (isDigit(k.word)) continue;
        net.addArc(modifiers, key, std::string(k.word));
    }
    net.addPhrase(modifiers, key, {"space", "bar"});
    // The empty arc lets a key end the phrase without "arrow" or "key" after it.
    net.addArc(key, to, "");
    net.addArc(key, to, "arrow");
    net.addArc(key, to, "key");
    // Page up and page down run straight to `to`, so no path allows "arrow" or "key" after them.
    net.addPhrase(modifiers, to, {"page", "up"});
    net.addPhrase(modifiers, to, {"page", "down"});
}

}  // namespace

void WordNet::addPhrase(int from, int to, const std::vector<std::string>& phrase) {
    if (phrase.empty()) return;
    int at = from;
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        // Every word except the last lands on a new state; {"space", "bar"} adds one state, with
        // "bar" ending on `to`.
        const int next = i + 1 == phrase.size() ? to : addState();
        addArc(at, next, phrase[i]);
        at = next;
    }
}

void addCommands(WordNet& net, int from, int to, CommandScope scope, std::span<const CustomCommand> custom) {
    // Phrases that normalise to the same words, such as "Undo" and "undo.", are added only once.
    std::set<std::vector<std::string>> added;
    auto phrase = [&](std::string_view text) {
        std::vector<std::string> w = phraseWords(text);
        if (!w.empty() && added.insert(w).second) net.addPhrase(from, to, w);
    };
    if (scope == CommandScope::wholeUtterance) {
        for (const SoloCommand& command : soloCommands())
            for (std::string_view p : command.phrases) phrase(p);
        for (std::string_view p : deletePhrases()) phrase(p);
    }
    for (const InlineCommand& command : inlineCommands()) phrase(command.phrase);
    for (const CustomCommand& command : custom) phrase(command.phrase);
    // Key presses are added for both scopes.
    addKeyPresses(net, from, to);
}

std::vector<std::string> phraseWords(std::string_view phrase) {
    std::vector<std::string> out;
    for (std::string& piece : normalisePhrase(phrase))
        if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

std::vector<std::string> netWords(const WordNet& net) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const WordArc& arc : net.arcs)
        if (!arc.word.empty() && seen.insert(arc.word).second) out.push_back(arc.word);
    return out;
}

}  // namespace padlark::voice_commands
