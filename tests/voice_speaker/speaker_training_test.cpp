// Training the recogniser on a speaker's voice: the prompts, what bad input and failing tools
// do (a clear error, an earlier transform left alone), and adaptation on one synthetic voice's
// prompts making held-out speech in that voice fit the model better and read no worse; reset
// and a broken transform leave the recogniser working without it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "tests/voice_e2e/speech_fixture.h"
#include "tools/padlark-listen/listen_session.h"
#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pocketsphinx/speaker_training.h"

namespace padlark::voice {
namespace {

namespace fs = std::filesystem;

// Sentences that are not among the prompts, for scoring.
const std::vector<std::string> kHeldOut = {
    "please send me the report by friday",
    "my brother lives in a small town",
    "the children are playing in the garden",
    "she wrote a long letter to her friend",
};
const char* const kVoice = "en-gb";

std::vector<std::int16_t> toInt16(const std::vector<float>& pcm) {
    std::vector<std::int16_t> out;
    out.reserve(pcm.size());
    for (const float v : pcm) out.push_back(static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class SpeakerTraining : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dataHome_ = new QTemporaryDir;
        ::setenv("XDG_DATA_HOME", dataHome_->path().toStdString().c_str(), 1);
        model_ = findModel(kPocketsphinxModelRoot, "en-US");
        if (!model_) return;
        for (const TrainingPrompt& p : trainingPrompts()) {
            std::vector<float> pcm;
            std::string error;
            if (!testing::speak(p.text, kVoice, &pcm, &error)) {
                recordings_.clear();
                return;
            }
            recordings_.push_back({p.text, toInt16(pcm)});
        }
    }
    static void TearDownTestSuite() {
        delete dataHome_;
        dataHome_ = nullptr;
        ::unsetenv("XDG_DATA_HOME");
    }
    void SetUp() override {
        ASSERT_TRUE(model_) << "the en-us model is not installed";
        ASSERT_EQ(recordings_.size(), trainingPrompts().size()) << "espeak-ng could not speak the prompts";
        std::string error;
        ASSERT_TRUE(resetSpeakerTraining(model_->id, &error)) << error;
    }

    static QTemporaryDir* dataHome_;
    static std::optional<PocketsphinxModel> model_;
    static std::vector<TrainingRecording> recordings_;
};

QTemporaryDir* SpeakerTraining::dataHome_ = nullptr;
std::optional<PocketsphinxModel> SpeakerTraining::model_;
std::vector<TrainingRecording> SpeakerTraining::recordings_;

TEST(SpeakerPrompts, WordsAreTheDictionarysSpelling) {
    EXPECT_EQ(promptWords("It's easy, isn't it?"), (std::vector<std::string>{"it's", "easy", "isn't", "it"}));
    EXPECT_EQ(promptWords("  'Quoted'  Words! "), (std::vector<std::string>{"quoted", "words"}));
    EXPECT_EQ(promptWords("Press f five."), (std::vector<std::string>{"press", "f", "five"}));
    EXPECT_TRUE(promptWords(" , . ! ").empty());

    const struct {
        const char* prompt;
        const char* transcript;
    } pauses[] = {
        {"The birch canoe slid.", "the birch canoe slid"},
        {"Undo, redo, select all.", "undo <sil> redo <sil> select all"},
        {"Stop. Go on; then: wait!", "stop <sil> go on <sil> then <sil> wait"},
        {"a , b", "a b"},  // a lone mark is no word to pause after
        {"", ""},
    };
    for (const auto& p : pauses) EXPECT_EQ(trainingTranscript(p.prompt), p.transcript) << p.prompt;
}

// Training stops at a word the dictionary lacks, so every prompt must be pronounceable.
TEST(SpeakerPrompts, EveryPromptWordIsInTheDictionary) {
    const auto model = findModel(kPocketsphinxModelRoot, "en-US");
    ASSERT_TRUE(model);
    std::set<std::string> known;
    std::ifstream in(model->dictionary);
    for (std::string line; std::getline(in, line);) known.insert(line.substr(0, line.find(' ')));
    std::size_t sentences = 0;
    for (const TrainingPrompt& p : trainingPrompts()) {
        for (const std::string& w : promptWords(p.text)) EXPECT_TRUE(known.count(w)) << w << " in \"" << p.text << "\"";
        sentences += p.text.find(',') == std::string::npos;
    }
    EXPECT_GE(sentences, 20u) << "about 20 sentences come before the command words";
}

TEST(SpeakerPrompts, TransformPathIsThePlainModelName) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(speakerTransformPath("en-us"), "/data/padlark/voice/en-us/speaker-transform");
    EXPECT_EQ(speakerTransformPath("../x"), "");
    EXPECT_EQ(speakerTransformPath(".."), "");
    EXPECT_EQ(speakerTransformPath(""), "");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the basedir rules say
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(speakerTransformPath("en-us"), "/home/someone/.local/share/padlark/voice/en-us/speaker-transform");
    if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

// Every way training can fail says why and leaves the transform in use as it was.
TEST_F(SpeakerTraining, FailuresLeaveTheEarlierTransform) {
    const std::string path = speakerTransformPath(model_->id);
    const std::string tools = dataHome_->path().toStdString() + "/tools/";
    fs::create_directories(tools);
    {
        std::ofstream(tools + "bw") << "#!/bin/sh\necho 'ERROR: \"corpus.c\", line 1: cannot read the features' >&2\nexit 1\n";
    }
    fs::permissions(tools + "bw", fs::perms::owner_all);
    const SpeakerTrainingTools installed = SpeakerTrainingTools::installed();
    SpeakerTrainingTools noBw = installed;
    noBw.bw = tools + "missing";
    SpeakerTrainingTools failingBw = installed;
    failingBw.bw = tools + "bw";

    const std::vector<TrainingRecording> two(recordings_.begin(), recordings_.begin() + 2);
    auto noise = [](TrainingRecording& r) {
        std::uint32_t x = 1;
        for (auto& v : r.audio16k) v = static_cast<std::int16_t>((x = x * 1103515245u + 12345u) >> 16);
    };
    auto with = [&](std::size_t i, auto change) {
        std::vector<TrainingRecording> r = two;
        change(r[i]);
        return r;
    };
    const struct {
        const char* name;
        std::vector<TrainingRecording> recordings;
        SpeakerTrainingTools tools;
        bool cancel;
        const char* why;
    } cases[] = {
        {"nothing recorded", {}, installed, false, "no recordings"},
        {"no text", with(1, [](TrainingRecording& r) { r.text = " . "; }), installed, false, "recording 2 has no text"},
        {"too short", with(0, [](TrainingRecording& r) { r.audio16k.resize(4000); }), installed, false, "too short"},
        {"silent", with(1, [](TrainingRecording& r) { std::fill(r.audio16k.begin(), r.audio16k.end(), 3); }), installed,
         false, "recording 2 (\"Glue the sheet to the dark blue background.\") is silent"},
        {"unknown word", with(0, [](TrainingRecording& r) { r.text = "the zqxwv canoe and the blorft"; }), installed,
         false, "dictionary lacks these words: blorft, zqxwv"},
        {"texts swapped", with(0, [&](TrainingRecording& r) { r.text = two[1].text; }), installed, false,
         "do not sound like their prompts; record them again: 1 (\"Glue the sheet"},
        {"noise", with(1, noise), installed, false, "record them again: 2 (\"Glue the sheet"},
        {"tool missing", two, noBw, false, "missing is not installed"},
        {"tool fails", two, failingBw, false, "bw failed (exit status 1):\nERROR: \"corpus.c\", line 1: cannot read"},
        {"cancelled", two, installed, true, "cancelled"},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(resetSpeakerTraining(model_->id, &error));
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "earlier";
        const std::atomic<bool> cancelled{c.cancel};
        const TrainingResult result = trainSpeaker(*model_, c.recordings, nullptr, cancelled, c.tools);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_NE(result.error.find(c.why), std::string::npos) << c.name << ": " << result.error;
        EXPECT_EQ(readAll(path), "earlier") << c.name;
    }
}

// The best path's acoustic fit of audio to a known sentence (log scale, higher is better); NAN
// when the search found no path through the whole sentence.
double fitOf(ps_decoder_t* ps, const std::string& text, const std::vector<std::int16_t>& audio) {
    // A grammar of the one sentence, in the decoder's own finite-state form.
    const std::vector<std::string> words = promptWords(text);
    std::string grammar = "FSG_BEGIN said\nNUM_STATES " + std::to_string(words.size() + 1) +
                          "\nSTART_STATE 0\nFINAL_STATE " + std::to_string(words.size()) + "\n";
    for (std::size_t i = 0; i < words.size(); ++i)
        grammar += "TRANSITION " + std::to_string(i) + " " + std::to_string(i + 1) + " 1.0 " + words[i] + "\n";
    grammar += "FSG_END\n";
    FILE* in = fmemopen(grammar.data(), grammar.size(), "r");
    if (!in) return NAN;
    fsg_model_t* fsg = fsg_model_read(in, ps_get_logmath(ps), 1.0f);
    std::fclose(in);
    if (!fsg) return NAN;
    const bool set = ps_set_fsg(ps, "said", fsg) >= 0 && ps_set_search(ps, "said") >= 0;
    fsg_model_free(fsg);
    if (!set) return NAN;
    ps_start_utt(ps);
    ps_process_raw(ps, audio.data(), audio.size(), FALSE, TRUE);
    ps_end_utt(ps);
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    return hyp && text == hyp ? static_cast<double>(score) : NAN;
}

TEST_F(SpeakerTraining, AdaptationFitsHeldOutSpeechBetterAndResetUndoesIt) {
    std::vector<TrainingProgress> steps;
    const std::atomic<bool> never{false};
    const TrainingResult result =
        trainSpeaker(*model_, recordings_, [&](const TrainingProgress& p) { steps.push_back(p); }, never);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(hasSpeakerTraining(model_->id));
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].fraction, steps[i - 1].fraction);
    EXPECT_EQ(steps.back().fraction, 1.0);

    std::vector<std::vector<std::int16_t>> heldOut;
    for (const std::string& s : kHeldOut) {
        std::vector<float> pcm;
        std::string error;
        ASSERT_TRUE(testing::speak(s, kVoice, &pcm, &error)) << error;
        heldOut.push_back(toInt16(pcm));
    }

    // The same decoder before and after the transform, so only the transform differs.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_->acoustic.c_str(), "-dict",
                                   model_->dictionary.c_str(), "-dither", "yes", "-seed", "1", "-logfn", "/dev/null",
                                   nullptr);
    ASSERT_TRUE(config);
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config);
    ASSERT_TRUE(ps);
    std::vector<double> before;
    for (std::size_t i = 0; i < kHeldOut.size(); ++i) before.push_back(fitOf(ps, kHeldOut[i], heldOut[i]));
    ps_mllr_t* mllr = ps_mllr_read(speakerTransformPath(model_->id).c_str());
    ASSERT_TRUE(mllr);
    ASSERT_TRUE(ps_update_mllr(ps, mllr));
    for (std::size_t i = 0; i < kHeldOut.size(); ++i) {
        const double after = fitOf(ps, kHeldOut[i], heldOut[i]);
        // No fit at all (the search lost the sentence) is the worst fit there is.
        ASSERT_FALSE(std::isnan(after)) << kHeldOut[i];
        if (!std::isnan(before[i])) {
            EXPECT_GT(after, before[i]) << kHeldOut[i];
        }
    }
    ps_free(ps);

    // The recogniser with the transform, without it after a reset, and with a broken one.
    tools::WaitingQueue queue;
    PocketsphinxSpeechService speech(queue);
    auto recognizer = speech.create("en-US");
    ASSERT_TRUE(recognizer);
    RequestOptions options;
    options.addsPunctuation = false;
    auto errorsOverHeldOut = [&](bool adapted) {
        int errors = 0;
        for (std::size_t i = 0; i < kHeldOut.size(); ++i) {
            std::vector<float> pcm;
            for (const std::int16_t s : heldOut[i]) pcm.push_back(static_cast<float>(s) / 32768.0f);
            const tools::ListenOutcome out = tools::listenTo(*recognizer, queue, pcm, 16000, options);
            EXPECT_TRUE(out.finished && out.error.empty()) << out.error;
            EXPECT_EQ(speech.lastStats().speakerAdapted, adapted) << kHeldOut[i];
            errors += testing::wordErrors(testing::scoringWords(kHeldOut[i]), testing::scoringWords(out.text));
        }
        return errors;
    };
    const int adaptedErrors = errorsOverHeldOut(true);
    std::string error;
    ASSERT_TRUE(resetSpeakerTraining(model_->id, &error)) << error;
    EXPECT_FALSE(hasSpeakerTraining(model_->id));
    speech.speakerTrainingChanged();
    const int plainErrors = errorsOverHeldOut(false);
    EXPECT_LT(adaptedErrors, plainErrors);
    std::printf("held-out word errors in %s: %d adapted, %d without\n", kVoice, adaptedErrors, plainErrors);

    fs::create_directories(fs::path(speakerTransformPath(model_->id)).parent_path());
    std::ofstream(speakerTransformPath(model_->id)) << "1\n3\n13\n0.5 garbage\n";
    speech.speakerTrainingChanged();
    // The same speech heard twice need not give the same count: the two decoders draw their
    // dither from one generator in the order the audio blocks happen to arrive. What shows the
    // broken transform left out is that no utterance was adapted (checked in the pass) and the
    // errors are those of unadapted speech, not of adapted.
    const int brokenErrors = errorsOverHeldOut(false);
    std::printf("held-out word errors with a broken transform: %d\n", brokenErrors);
    EXPECT_GT(brokenErrors, adaptedErrors) << "a broken transform is left out";
}

}  // namespace
}  // namespace padlark::voice
