// The command grammar of the embedded recogniser: the parser's command language as a
// finite-state grammar with a "garbage" branch, a loop of single phones that soaks up speech
// that is not a command, so that a sentence need not be forced into the nearest command.
//
// Paths from the start to the end:
//   a command spoken alone (anything the parser runs as a whole utterance);
//   garbage alone (dictation);
//   garbage, then a command that may end a sentence ("... press enter", "... new line").
// The grammar is written as a finite-state grammar directly: a JSGF repetition would let the
// garbage run on into the commands, and JSGF weights are not honoured by this decoder.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "voice_commands/custom_command.h"

namespace padlark::voice {

// Words of the garbage branch are spelled "ph_" + the phone, so a reading can tell them apart.
inline constexpr const char* kGarbagePrefix = "ph_";
bool isGarbageWord(const std::string& word);

// The phones the garbage branch loops over (the model's context-independent speech phones).
std::span<const char* const> garbagePhones();

// Key words the parser knows that a pronouncing dictionary may lack, each with the words whose
// pronunciations spell it ("backspace" = "back space", "f5" = "f five"), and spoken variants of
// words it has ("z" also as "zed").
struct SpokenAs {
    const char* word;
    const char* spoken;
};
std::span<const SpokenAs> extraPronunciations();

struct GrammarPhrases {
    // The user's phrases (or, for other callers, the request's contextual strings).
    std::vector<voice_commands::CustomCommand> custom;
    // Listen for the parser's built-in commands too.
    bool builtIn = true;
};

// The grammar in the decoder's FSG text form. `known` says whether the decoder can pronounce a
// word; paths through a word it cannot are left out. garbageLogProb: natural log of the
// probability of each garbage phone. Empty when no command is left.
// tailLogProb: natural log of the probability that garbage is followed by a command (rather
// than ending the utterance).
std::string commandFsg(const GrammarPhrases& phrases, const std::function<bool(const std::string&)>& known,
                       double garbageLogProb, double tailLogProb);

}  // namespace padlark::voice
