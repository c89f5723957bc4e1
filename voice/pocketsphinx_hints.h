// The contextual hints as a command grammar for the embedded recogniser, and how the two
// readings of an utterance (free dictation and the hint grammar) are chosen between.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace padlark::voice {

// The words of a hint as the dictionary spells them: lower case, split at spaces, leading and
// trailing punctuation removed ("Show Desktop!" -> "show", "desktop"). Empty when the hint holds
// a word that is not plain ASCII letters, digits and apostrophes.
std::vector<std::string> hintWords(const std::string& hint);

// A JSGF grammar whose sentences are the hints, each at most once, leaving out hints with a word
// `known` rejects. Empty when no hint is left. *used (optional) counts the phrases kept.
std::string hintGrammar(const std::vector<std::string>& hints,
                        const std::function<bool(const std::string&)>& known, int* used = nullptr);

// Which reading of an utterance to type. The grammar always finds some command, even in a
// sentence, so its reading is taken only when the dictation reading is about as short as that
// command: at most one word longer. Scores of the two searches are not comparable (one carries
// language-model costs, the other grammar costs), but a sentence always decodes to many words.
bool preferHintReading(const std::string& hint, const std::string& dictation);

// Dictation as typed text: with punctuation, the first letter in upper case, a lone "i" as "I",
// and a full stop at the end. Without, unchanged.
std::string formatDictation(const std::string& words, bool punctuation);

}  // namespace padlark::voice
