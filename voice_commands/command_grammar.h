// The spoken command language as a network of words, built from the parser's own tables, for a
// recogniser that listens for exactly what the parser understands.
//
// Two languages: what counts as a command when it is the whole utterance (every built-in
// phrase, "delete that", key presses, "new line", the user's phrases), and what still counts
// after dictated words (key presses, "new line" / "new paragraph", the user's phrases: the
// commands the parser finds inside a sentence).
//
//   WordNet net;
//   addCommands(net, net.start, net.end, CommandScope::wholeUtterance, custom);
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "voice_commands/custom_command.h"

namespace padlark::voice_commands {

struct WordArc {
    int from = 0;
    int to = 0;
    std::string word;  // empty: a move that hears nothing
};

// A finite-state network whose paths from `start` to `end` spell phrases, one word per arc.
struct WordNet {
    int states = 2;
    int start = 0;
    int end = 1;
    std::vector<WordArc> arcs;

    int addState() { return states++; }
    void addArc(int from, int to, std::string word) { arcs.push_back({from, to, std::move(word)}); }
    // A path from `from` to `to` through the words of `phrase` (split at spaces); nothing for an
    // empty phrase.
    void addPhrase(int from, int to, const std::vector<std::string>& phrase);
};

enum class CommandScope { wholeUtterance, endOfSentence };

// Adds the paths of the command language between two states of `net`. Custom phrases are used in
// their normal form (lower case, outer punctuation removed); those that normalise to nothing are
// left out. Key words are spelled as the parser reads them ("f5", "spacebar", "z"); digits are
// spoken as their names ("seven"), which the parser knows as keys too.
void addCommands(WordNet& net, int from, int to, CommandScope scope, std::span<const CustomCommand> custom);

// A phrase as the words the parser compares: lower case, outer punctuation removed, empty
// pieces dropped.
std::vector<std::string> phraseWords(std::string_view phrase);

// Every word the network may emit, each once, in first-use order.
std::vector<std::string> netWords(const WordNet& net);

}  // namespace padlark::voice_commands
