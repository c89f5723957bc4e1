// Speech for tests and the quality figures: phrases spoken by espeak-ng, resampled to 16 kHz
// mono, and the phrase list with the steps each should give.
#pragma once

#include <string>
#include <vector>

namespace padlark::testing {

// The voices the phrases are spoken in.
inline const std::vector<std::string> kSpeechVoices = {"en-us", "en-gb"};

// Speaks text with espeak-ng in a voice; 16 kHz mono samples, or false with the reason.
bool speak(const std::string& text, const std::string& voice, std::vector<float>* pcm16k, std::string* error);

struct SpokenPhrase {
    bool command = false;  // else dictation
    std::string said;
    std::string steps;     // as the voice debug line shows them
};

// Reads the tab-separated phrase list (see phrases.tsv); false with the reason on a bad line.
bool readPhrases(const std::string& path, std::vector<SpokenPhrase>* out, std::string* error);

// Words for scoring: lower case, punctuation at word ends removed.
std::vector<std::string> scoringWords(const std::string& text);
// Word-level edit distance between a reference and a hypothesis.
int wordErrors(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis);

}  // namespace padlark::testing
