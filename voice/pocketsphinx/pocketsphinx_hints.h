// How the two readings of an utterance (free dictation and the command grammar) are chosen
// between, and dictation as typed text.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace padlark::voice {

// The words of a hint as the dictionary spells them: lower case, split at spaces, leading and
// trailing punctuation removed ("Show Desktop!" -> "show", "desktop"). Empty when the hint holds
// a word that is not plain ASCII letters, digits and apostrophes.
std::vector<std::string> hintWords(const std::string& hint);

// Which reading of an utterance to type. The grammar finds some command in anything, even in a
// sentence; forced onto a sentence it accounts for only part of the speech and labels the rest
// silence. Its reading is taken when its words cover at least 3/4 of the frames that the dictation
// reading's words cover. (The two searches' scores are not comparable: one carries language-model
// costs, the other grammar costs.)
inline constexpr double kHintCoverage = 0.75;
bool preferHintReading(int hintSpeechFrames, int dictationSpeechFrames);

// A word of a reading and the frames it spans (first and last, inclusive).
struct TimedWord {
    std::string word;
    int first = 0;
    int last = 0;
};


// How well each reading explains the audio: the acoustic log-likelihood (natural log) of each
// frame under the reading's best path. Both searches score the same features with the same
// acoustic model against the same reference, so the two can be compared frame by frame where
// their language costs cannot.
// Empty: not known (no comparison is made).
// `commandMargin`: how much better per frame of the command (natural log) the grammar's best
// reading scores than its best reading with another command or none (kNoRival when the search
// kept no such reading).
inline constexpr double kNoRival = 99;
struct AcousticFit {
    std::span<const float> dictation;
    std::span<const float> grammar;
    double commandMargin = kNoRival;
};

// How much better, per frame, the grammar's command explains the frames it spans than the
// dictation reading explains those same frames (mean of the difference; negative: worse).
// 0 when the grammar heard no command or a score is missing.
double commandFit(const std::vector<TimedWord>& grammar, const AcousticFit& fit);

// The worst commandFit of a single word of the command: a command with one wrong word (another
// key, another digit) can fit well on average and still fit badly where that word was said.
// 0 when the grammar heard no command or a score is missing.
double worstWordFit(const std::vector<TimedWord>& grammar, const AcousticFit& fit);

// A command must explain its own frames nearly as well as free dictation explains them: at most
// kMinCommandFit worse per frame (natural log). Dictation may pick any words to match the sounds,
// so even a command really spoken fits a little worse than dictation's guess at it; forced onto
// a sentence, a command's words fit the sounds several times worse. The allowance was chosen on
// a part of the evaluation set (bench/voice_eval).
inline constexpr double kMinCommandFit = -2.75;

// Whether free dictation, searching the same frames with no knowledge of the command language,
// heard exactly the command's words over the command's frames (the dictation words whose middle
// lies at or after the command's start). Two searches that agree are rarely both wrong.
bool dictationAgrees(const std::vector<TimedWord>& dictation, const std::vector<TimedWord>& grammar);


// A command that passes kMinCommandFit still runs only when the recogniser is sure of it: no
// other command (nor garbage) comes within kSureMargin per frame of it in the grammar search, and
// dictation agrees with it or it explains its frames at least kSureCommandFit well against
// dictation and its worst word at least kSureWordFit well (per frame, natural log). Otherwise the
// command is doubtful: nothing runs and the user is shown what was heard.
// Chosen on the tune part of the evaluation set (bench/voice_eval/calibrate.py): the fit figures
// alone do not tell a misheard key ("press z" heard as "press g", dictation agreeing) from a right
// one; the margin does in part (misheard keys came out at 0 to 0.3, with one at 1.8). A margin of
// 0.35 and a worst word of -2.9 would run the fewest wrong actions there, but turn away commands
// heard right in the voices of the end-to-end tests ("press enter" through a sound server at a
// margin of 0.19, "select all" from the remote at a worst word of -4.09, a command after dictated
// words at -3.38); the values below are the strictest that keep those.
inline constexpr double kSureMargin = 0.1;
inline constexpr double kSureCommandFit = -2.4;
inline constexpr double kSureWordFit = -4.2;
// Whether a command the grammar heard is sure, by the rule above (true without scores).
bool sureOfCommand(const std::vector<TimedWord>& dictation, const std::vector<TimedWord>& grammar,
                   const AcousticFit& fit);

// What to type for an utterance, given its dictation reading and its command grammar reading
// (both without silences and fillers; the grammar's garbage words spelled as isGarbageWord
// knows them):
//   - the grammar heard only garbage, or nothing: the dictation;
//   - the grammar heard a command alone: the command, when it covers the speech (see
//     preferHintReading) and is more than a blip when dictation heard nothing;
//   - the grammar heard garbage and then a command: the dictation words before the command,
//     then the command, when the command covers the speech the dictation heard after its start;
//   in both cases only when the command explains its frames nearly as well as dictation does (see
//   commandFit; not checked when `fit` holds no scores).
// A command that passes all of that but is not sure (see kSureCommandFit) is not taken: nothing
// runs, a lone command types nothing, after dictated words the whole dictation is typed, and
// *unsure (optional) gets the command's words so they can be shown.
// *command (optional) says whether a command reading was taken. `loud` (one entry per frame, see
// speech_frames.h) limits the coverage comparison to frames that hold speech, since dictation's
// last word may run on over the silence after it; empty: every frame of a word counts.
std::string chooseTranscript(const std::vector<TimedWord>& dictation, const std::vector<TimedWord>& grammar,
                             bool punctuation, bool* command = nullptr, const std::vector<std::uint8_t>& loud = {},
                             const AcousticFit& fit = {}, std::string* unsure = nullptr);

// Dictation as typed text: with punctuation, the first letter in upper case, a lone "i" as "I",
// and a full stop at the end. Without, unchanged.
std::string formatDictation(const std::string& words, bool punctuation);

}  // namespace padlark::voice
