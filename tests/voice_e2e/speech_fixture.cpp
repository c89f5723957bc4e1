/*
 * Helpers for the speech tests. speak runs espeak-ng to write a WAV file into a fresh temporary
 * folder, reads it back, deletes the folder and resamples the audio to 16 kHz. readPhrases loads a
 * tab-separated list of spoken phrases. scoringWords and wordErrors turn transcripts into
 * lowercase words and count the word edits between a reference and a hypothesis.
 */
#include "tests/voice_e2e/speech_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/voicehelper/fixture/voice_fixture.h"
#include "audio/wav_file.h"

extern char** environ;

namespace padlark::testing {

bool speak(const std::string& text, const std::string& voice, std::vector<float>* pcm16k, std::string* error) {
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array.
    char dir[] = "/tmp/padlark-speech-XXXXXX";
    if (!::mkdtemp(dir)) {
        *error = "cannot make a temporary folder";
        return false;
    }
    const std::string wav = std::string(dir) + "/speech.wav";
    // posix_spawn does not search PATH, so ESPEAK_NG has to name the program's path. args must
    // outlive argv, whose pointers come from a.data().
    std::vector<std::string> args = {ESPEAK_NG, "-v", voice, "-w", wav, text};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = -1;
    // If the spawn fails, status stays -1, so ok is false and the espeak-ng error is reported.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    audio::WavAudio audio;
    bool ok = status == 0 && audio::read_wav(wav, &audio, error);
    // The temporary folder is removed whether or not the WAV could be read.
    std::filesystem::remove_all(dir);
    if (!ok) {
        // When espeak-ng succeeded but read_wav failed, the error read_wav wrote is kept.
        if (status != 0) *error = "espeak-ng failed for \"" + text + "\"";
        return false;
    }
    *pcm16k = resample(audio.samples, audio.sample_rate, 16000);
    return true;
}

// Lines that are empty or start with '#' are skipped. Every other line needs exactly three
// tab-separated columns, the first being "command" or "dictation". Phrases are appended to out,
// which is never cleared.
bool readPhrases(const std::string& path, std::vector<SpokenPhrase>* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    // number counts skipped lines too, so the error names the real line of the file.
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream s(line);
        for (std::string c; std::getline(s, c, '\t');) cols.push_back(c);
        if (cols.size() != 3 || (cols[0] != "command" && cols[0] != "dictation")) {
            *error = path + ":" + std::to_string(number) + ": expected KIND<tab>SAID<tab>STEPS";
            return false;
        }
        out->push_back(SpokenPhrase{cols[0] == "command", cols[1], cols[2]});
    }
    return true;
}

// Words are split on whitespace, lowercased, and keep only letters, digits and apostrophes.
// "Don't!" becomes "don't", and "--" is dropped entirely.
std::vector<std::string> scoringWords(const std::string& text) {
    std::vector<std::string> words;
    std::stringstream s(text);
    for (std::string w; s >> w;) {
        std::string clean;
        for (const char c : w)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
                clean += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!clean.empty()) words.push_back(clean);
    }
    return words;
}

// This is word-level edit distance kept in one row, with diagonal holding the previous row's value
// at j-1. Reference "a b c" against hypothesis "a c" gives 1. An empty reference gives the
// hypothesis length.
int wordErrors(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis) {
    std::vector<int> row(hypothesis.size() + 1);
    for (std::size_t j = 0; j <= hypothesis.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= hypothesis.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[hypothesis.size()];
}

}  // namespace padlark::testing
