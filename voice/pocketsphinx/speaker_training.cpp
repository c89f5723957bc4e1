/*
 * Adapts a speech model to one speaker: the user's read prompts go through the sphinxtrain tools,
 * and the resulting MLLR transform is stored under the user's data folder. trainSpeaker first
 * checks the target path, the recordings and the tools. It collects each prompt word's first
 * pronunciation from the model dictionary. Then, in a temporary folder, it converts the model
 * definition to text, makes sure a mixture-weights file exists, and writes a dictionary, a control
 * list, transcripts and one feature file per recording. It runs bw to gather statistics and
 * mllr_solve to estimate the transform. The transform must load with ps_mllr_read before it
 * replaces the stored one, and progress is reported at fixed shares along the way.
 */
#include "voice/pocketsphinx/speaker_training.h"

#include <pocketsphinx.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "voice/pocketsphinx/speaker_features.h"
#include "voice/pocketsphinx/speaker_model_files.h"
#include "voice/pocketsphinx/speaker_tools.h"

namespace padlark::voice {

namespace fs = std::filesystem;

namespace {

// Sample counts at 16 kHz: 8000 samples is half a second and 480000 is thirty seconds; unusable
// compares audio16k.size() against both.
constexpr std::size_t kMinSamples = 16000 / 2;   // a prompt takes longer than half a second
constexpr std::size_t kMaxSamples = 16000 * 30;  // ... and less than half a minute
// Compared with the largest absolute sample value, on the int16 scale that reaches 32768.
constexpr int kMinPeak = 500;                    // below this the microphone heard nothing

// Sentences rich in English sounds (from the public-domain Harvard lists), then the words the
// command language is made of.
const std::vector<TrainingPrompt> kPrompts = {
    {"The birch canoe slid on the smooth planks."},
    {"Glue the sheet to the dark blue background."},
    {"It's easy to tell the depth of a well."},
    {"These days a chicken leg is a rare dish."},
    {"Rice is often served in round bowls."},
    {"The juice of lemons makes fine punch."},
    {"The box was thrown beside the parked truck."},
    {"The hogs were fed chopped corn and garbage."},
    {"Four hours of steady work faced us."},
    {"A large size in stockings is hard to sell."},
    {"The boy was there when the sun rose."},
    {"A rod is used to catch pink salmon."},
    {"The source of the huge river is the clear spring."},
    {"Kick the ball straight and follow through."},
    {"Help the woman get back to her feet."},
    {"A pot of tea helps to pass the evening."},
    {"Smoky fires lack flame and heat."},
    {"The soft cushion broke the man's fall."},
    {"The salt breeze came across from the sea."},
    {"The girl at the booth sold fifty bonds."},
    {"Undo, redo, select all, copy, cut, paste, save."},
    {"New tab, close tab, next tab, previous tab, close window."},
    {"Go back, go forward, scroll up, scroll down, page up, page down."},
    {"Press enter, hit return, press tab, press escape, press delete."},
    {"Press control, shift, alt, command, up, down, left, right arrow."},
    {"New line, new paragraph, delete that, scratch that, mission control."},
    {"Press a, b, c, x, y, z, one, two, three, four, five, f five."},
};

// The statistics follow every path through a prompt within this factor of the best; narrower
// beams lose a slowly read prompt altogether, much wider ones underflow.
constexpr const char* kBeam = "1e-150";

// Weights of each step in the progress bar.
constexpr double kPrepareShare = 0.1, kFeatureShare = 0.2, kStatisticsShare = 0.5, kSolveShare = 0.15;

// Owns a uniquely named working folder for one training run; the destructor removes it with
// everything in it. path() is empty when creation failed, so callers must check it, and copying is
// disabled so that only one owner removes the folder.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::error_code ec;
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
        // string passed through data(); /tmp is used when the system temporary directory cannot be
        // found.
        std::string pattern = (fs::temp_directory_path(ec) / "padlark-voice-training-XXXXXX").string();
        if (ec) pattern = "/tmp/padlark-voice-training-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing, and an empty path means
        // there is nothing to remove.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TrainingResult failed(std::string why) { return TrainingResult{false, std::move(why)}; }

// The first pronunciation of each wanted word in a dictionary file.
std::map<std::string, std::string> pronunciations(const std::string& dictionary, const std::set<std::string>& words) {
    // Each line is read as a word up to the first space or tab, then its phones. Only the first
    // entry of a wanted word is kept, so "read  R IY D" gives "read" -> "R IY D". A missing file
    // gives an empty map, which makes every word missing.
    std::map<std::string, std::string> out;
    std::ifstream in(dictionary);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string::npos) continue;
        const std::string word = line.substr(0, space);
        if (!words.count(word) || out.count(word)) continue;
        const std::size_t phones = line.find_first_not_of(" \t", space);
        if (phones != std::string::npos) out[word] = line.substr(phones);
    }
    return out;
}

// An empty result, whether stored or the fallback, makes trainSpeaker drop that option and its
// value from the bw command.
std::string parameter(const std::map<std::string, std::string>& params, const std::string& key,
                      const std::string& fallback) {
    const auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

// Why a recording cannot be used, or "".
std::string unusable(const TrainingRecording& r, std::size_t index) {
    // The checks run in order and the first reason wins; the index is shown counting from 1. For
    // example, recording 3 with 4000 samples (a quarter second) gives "recording 3 ("...") is too
    // short".
    const std::string which = "recording " + std::to_string(index + 1) + " (\"" + r.text + "\")";
    if (promptWords(r.text).empty()) return "recording " + std::to_string(index + 1) + " has no text";
    if (r.audio16k.size() < kMinSamples) return which + " is too short";
    if (r.audio16k.size() > kMaxSamples) return which + " is longer than 30 seconds";
    int peak = 0;
    // Widening to int before abs lets -32768 become 32768 instead of overflowing.
    for (const std::int16_t s : r.audio16k) peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (peak < kMinPeak) return which + " is silent: check the microphone";
    return {};
}

// Prompts that the tool could not follow from start to end (it leaves them out of the
// statistics), as a message naming them; "" when it followed all.
std::string unalignedRecordings(const std::string& log, const std::vector<TrainingRecording>& recordings) {
    // A line counts when it has " prompt" somewhere before its last " ignored". The number is read
    // from the digits right after those 7 characters, matching the ids prompt1, prompt2 and so on
    // written by trainSpeaker. For example, "prompt12" names recordings[11]. A missing log gives
    // "".
    std::ifstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const std::size_t end = line.rfind(" ignored");
        const std::size_t begin = line.rfind(" prompt", end);
        if (end == std::string::npos || begin == std::string::npos) continue;
        const std::size_t index = std::strtoul(line.c_str() + begin + 7, nullptr, 10);
        // strtoul gives 0 when no digits follow, and numbers beyond the recordings are skipped, so
        // the vector is never indexed out of range.
        if (index < 1 || index > recordings.size()) continue;
        out += (out.empty() ? "" : ", ") + std::to_string(index) + " (\"" + recordings[index - 1].text + "\")";
    }
    if (out.empty()) return out;
    return "these recordings do not sound like their prompts; record them again: " + out;
}

}  // namespace

// For example, "Undo, redo, select all" gives "undo <sil> redo <sil> select all". The pause is
// written before the next word, so punctuation at the very end adds nothing. A token with no
// letters or digits is skipped and leaves the pending pause as it was.
std::string trainingTranscript(const std::string& text) {
    // A pause where the punctuation suggests one: without it a reader's pause between listed
    // commands cannot be followed.
    std::string out;
    bool pause = false;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        const std::vector<std::string> words = promptWords(token);
        if (words.empty()) continue;
        if (pause) out += " <sil>";
        for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
        // Only the raw token's last character is tested, so a mark followed by a quote, as in a
        // token ending ." , makes no pause.
        pause = std::string(",;:.!?").find(token.back()) != std::string::npos;
    }
    return out;
}

const std::vector<TrainingPrompt>& trainingPrompts() { return kPrompts; }

// Keeps letters, digits and apostrophes, in lower case, and strips apostrophes at either end. So
// "It's" stays "it's" and "'Hello,'" becomes "hello". A hyphenated token is joined into one word,
// and a token of punctuation alone gives no word.
std::vector<std::string> promptWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        std::string word;
        for (const char c : w) {
            // The unsigned char cast matters because isalnum and tolower are undefined for
            // negative char values.
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '\'') word += static_cast<char>(std::tolower(u));
        }
        while (!word.empty() && word.front() == '\'') word.erase(word.begin());
        while (!word.empty() && word.back() == '\'') word.pop_back();
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

// Fixed absolute paths; trainSpeaker refuses any tool that is not absolute or not executable.
SpeakerTrainingTools SpeakerTrainingTools::installed() {
    return SpeakerTrainingTools{"/usr/lib/sphinxtrain/bw", "/usr/lib/sphinxtrain/mllr_solve",
                                "/usr/bin/pocketsphinx_mdef_convert"};
}

std::string speakerTransformPath(const std::string& modelId) {
    // The model id becomes a single path component, so empty, dot names and any slash are refused
    // to keep the path inside the voice folder.
    if (modelId.empty() || modelId == "." || modelId == ".." || modelId.find('/') != std::string::npos) return {};
    fs::path base;
    // XDG_DATA_HOME counts only when absolute; otherwise HOME must be absolute. For example,
    // HOME=/home/u and id en-us give /home/u/.local/share/padlark/voice/en-us/speaker-transform.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "padlark" / "voice" / modelId / "speaker-transform").string();
}

bool hasSpeakerTraining(const std::string& modelId) {
    const std::string path = speakerTransformPath(modelId);
    std::error_code ec;
    // An error while checking counts as no training, as does an id with no path.
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool resetSpeakerTraining(const std::string& modelId, std::string* error) {
    const std::string path = speakerTransformPath(modelId);
    if (path.empty()) {
        if (error) *error = "no place to keep voice training for \"" + modelId + "\"";
        return false;
    }
    std::error_code ec;
    // With an error_code, removing a file that does not exist is not an error, so ec is set only
    // by a real failure.
    fs::remove(path, ec);
    if (ec) {
        if (error) *error = "cannot remove " + path + ": " + ec.message();
        return false;
    }
    return true;
}

TrainingResult trainSpeaker(const PocketsphinxModel& model, const std::vector<TrainingRecording>& recordings,
                            const std::function<void(const TrainingProgress&)>& progress,
                            const std::atomic<bool>& cancelled) {
    return trainSpeaker(model, recordings, progress, cancelled, SpeakerTrainingTools::installed());
}

TrainingResult trainSpeaker(const PocketsphinxModel& model, const std::vector<TrainingRecording>& recordings,
                            const std::function<void(const TrainingProgress&)>& progress,
                            const std::atomic<bool>& cancelled, const SpeakerTrainingTools& tools) {
    auto report = [&](double fraction, const char* step) {
        if (progress) progress(TrainingProgress{fraction, step});
    };
    // The target is checked first, so a model id with no storage place fails before any recording
    // or tool is looked at.
    const std::string target = speakerTransformPath(model.id);
    if (target.empty()) return failed("no place to keep voice training for the model \"" + model.id + "\"");
    if (recordings.empty()) return failed("there are no recordings to train on");
    for (std::size_t i = 0; i < recordings.size(); ++i)
        if (std::string why = unusable(recordings[i], i); !why.empty()) return failed(why);
    // Each tool path must be absolute and pass access(X_OK); the message names the first one that
    // fails.
    for (const std::string* tool : {&tools.bw, &tools.mllrSolve, &tools.mdefConvert})
        if (tool->empty() || (*tool)[0] != '/' || ::access(tool->c_str(), X_OK) != 0)
            return failed("the voice training tool " + *tool +
                          " is not installed (Debian's sphinxtrain and pocketsphinx packages provide them)");

    // Every word must be in the model's dictionary: the statistics follow each word's phones,
    // and a word left out would misalign the rest of the recording.
    std::set<std::string> words;
    for (const TrainingRecording& r : recordings)
        for (const std::string& w : promptWords(r.text)) words.insert(w);
    // The set removes duplicate words, so the dictionary file gets one line per word.
    const std::map<std::string, std::string> phones = pronunciations(model.dictionary, words);
    std::string missing;
    for (const std::string& w : words)
        if (!phones.count(w)) missing += (missing.empty() ? "" : ", ") + w;
    if (!missing.empty()) return failed("the speech model's dictionary lacks these words: " + missing);

    report(0, "Preparing the speech model");
    // The folder lives until trainSpeaker returns and is removed on every return path; on success
    // the transform has already been copied to the target.
    const TemporaryFolder work;
    if (work.path().empty()) return failed("cannot make a temporary folder for voice training");
    const std::string dir = work.path() + "/";
    const std::string am = model.acoustic + "/";
    const std::map<std::string, std::string> params = featureParameters(model.acoustic);

    const std::string mdef = dir + "mdef.txt";
    // The model definition is converted to text into the work folder, with the tool's output kept
    // in mdef.log.
    if (const ToolRun run = runTool(tools.mdefConvert, {"-text", am + "mdef", mdef}, dir + "mdef.log", cancelled); !run.ok)
        return failed(run.error);
    // The model's own mixture_weights file is used when present; otherwise one is derived from
    // sendump into the work folder.
    std::string mixw = am + "mixture_weights";
    std::error_code ec;
    if (!fs::is_regular_file(mixw, ec)) {
        mixw = dir + "mixture_weights";
        std::string error;
        if (!writeMixtureWeights(am + "sendump", mixw, &error)) return failed(error);
    }
    if (cancelled) return failed("cancelled");

    // The dictionary and transcripts of the recordings, and their features.
    {
        std::string dict;
        // The map is ordered, so the dictionary is written sorted by word with exactly the
        // pronunciations checked above.
        for (const auto& [word, p] : phones) dict += word + " " + p + "\n";
        std::string controls, transcripts;
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            // The id prompt<N> ties together the control list, the transcript line such as "<s>
            // undo <sil> redo </s> (prompt21)", the feature file prompt21.mfc and the log lines
            // read by unalignedRecordings.
            const std::string id = "prompt" + std::to_string(i + 1);
            controls += id + "\n";
            transcripts += "<s> " + trainingTranscript(recordings[i].text) + " </s> (" + id + ")\n";
        }
        std::string error;
        // Short-circuit evaluation stops at the first file that fails, leaving its reason in
        // error.
        if (!writeFileAtomically(dir + "words.dict", dict, &error) ||
            !writeFileAtomically(dir + "prompts.fileids", controls, &error) ||
            !writeFileAtomically(dir + "prompts.transcription", transcripts, &error))
            return failed(error);
    }
    FeatureWriter features(model.acoustic);
    // FeatureWriter takes its settings from the acoustic model folder; a non-empty error() means
    // it cannot be used.
    if (!features.error().empty()) return failed(features.error());
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        // The progress value moves from 0.1 toward 0.3 across the recordings; with 27 recordings,
        // i = 13 reports 0.1 + 0.2 × 13/27 ≈ 0.196.
        report(kPrepareShare + kFeatureShare * static_cast<double>(i) / static_cast<double>(recordings.size()),
               "Reading your recordings");
        if (cancelled) return failed("cancelled");
        std::string error;
        // A negative return from write means failure, with the reason in error.
        if (features.write(recordings[i].audio16k, dir + "prompt" + std::to_string(i + 1) + ".mfc", &error) < 0)
            return failed(error);
    }

    report(kPrepareShare + kFeatureShare, "Adapting to your voice");
    // Option/value pairs; the feature options come from the model's own parameters, with fallbacks
    // when it has none.
    const std::vector<std::string> bwArgs = {
        "-moddeffn", mdef, "-ts2cbfn", ".ptm.", "-meanfn", am + "means", "-varfn", am + "variances",
        "-mixwfn", mixw, "-tmatfn", am + "transition_matrices", "-dictfn", dir + "words.dict",
        "-fdictfn", am + "noisedict", "-ctlfn", dir + "prompts.fileids", "-lsnfn", dir + "prompts.transcription",
        "-cepdir", work.path(), "-cepext", "mfc", "-accumdir", work.path(),
        "-feat", parameter(params, "-feat", "1s_c_d_dd"), "-svspec", parameter(params, "-svspec", ""),
        "-cmn", parameter(params, "-cmn", "live"), "-agc", parameter(params, "-agc", "none"),
        "-varnorm", parameter(params, "-varnorm", "no"), "-cmninit", parameter(params, "-cmninit", "40,3,-1"),
        "-abeam", kBeam, "-bbeam", kBeam, "-timing", "no"};
    std::vector<std::string> args;
    // Pairs are copied two at a time, and any pair with an empty value is dropped, for example
    // -svspec when the model names none.
    for (std::size_t i = 0; i + 1 < bwArgs.size(); i += 2)
        if (!bwArgs[i + 1].empty()) args.insert(args.end(), {bwArgs[i], bwArgs[i + 1]});
    if (const ToolRun run = runTool(tools.bw, args, dir + "bw.log", cancelled); !run.ok) return failed(run.error);
    // bw can finish while skipping prompts it could not follow; any such skip fails the whole run
    // so the user can record those prompts again.
    if (const std::string unaligned = unalignedRecordings(dir + "bw.log", recordings); !unaligned.empty())
        return failed(unaligned);
    // gauden_counts is looked for in the accumulation folder; when it is missing, no statistics
    // were gathered, and the last 6 log lines explain why.
    if (!fs::is_regular_file(dir + "gauden_counts", ec))
        return failed("the recordings did not match their prompts well enough to learn from:\n" +
                      lastLines(dir + "bw.log", 6));

    // Progress here is 0.1 + 0.2 + 0.5 = 0.8.
    report(kPrepareShare + kFeatureShare + kStatisticsShare, "Computing the adaptation");
    const std::string transform = dir + "speaker-transform";
    if (const ToolRun run = runTool(tools.mllrSolve,
                                    {"-meanfn", am + "means", "-varfn", am + "variances", "-outmllrfn", transform,
                                     "-accumdir", work.path()},
                                    dir + "mllr_solve.log", cancelled);
        !run.ok)
        return failed(run.error);
    if (cancelled) return failed("cancelled");

    // Progress here is 0.95; the shares leave the last 0.05 for saving.
    report(kPrepareShare + kFeatureShare + kStatisticsShare + kSolveShare, "Saving");
    // Only a transform the recogniser can read replaces the one in use.
    ps_mllr_t* check = ps_mllr_read(transform.c_str());
    // The loaded transform is only a check and is freed at once; the file itself is what gets
    // copied.
    if (!check) return failed("the adaptation gave an unreadable transform:\n" + lastLines(dir + "mllr_solve.log", 6));
    ps_mllr_free(check);
    std::ifstream in(transform, std::ios::binary);
    // The whole transform file is read in binary form, so it is copied byte for byte.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    // An empty error tells the empty-file case apart from a write failure; the atomic write never
    // leaves a half-written target.
    if (bytes.empty() || !writeFileAtomically(target, bytes, &error))
        return failed(error.empty() ? "the adaptation gave an empty transform" : error);
    report(1, "Done");
    return TrainingResult{true, {}};
}

}  // namespace padlark::voice
