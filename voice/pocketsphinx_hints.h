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

// Which reading of an utterance to type. The grammar finds some command in anything, even in a
// sentence; forced onto a sentence it accounts for only part of the speech and labels the rest
// silence. Its reading is taken when its words cover at least 3/4 of the frames that the dictation
// reading's words cover. (The two searches' scores are not comparable: one carries language-model
// costs, the other grammar costs.)
inline constexpr double kHintCoverage = 0.75;
bool preferHintReading(int hintSpeechFrames, int dictationSpeechFrames);

// Dictation as typed text: with punctuation, the first letter in upper case, a lone "i" as "I",
// and a full stop at the end. Without, unchanged.
std::string formatDictation(const std::string& words, bool punctuation);

}  // namespace padlark::voice
