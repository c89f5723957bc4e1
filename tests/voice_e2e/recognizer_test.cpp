// The embedded recogniser on its own: which model a locale gets, the hint grammar and the choice
// between its reading and dictation, and a task's reports (partial, final, cancelled) with real
// speech.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/voice_e2e/speech_fixture.h"
#include "tests/support/test_main_queue.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/pocketsphinx/pocketsphinx_grammar.h"
#include "voice/pocketsphinx/pocketsphinx_hints.h"
#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pocketsphinx/speech_frames.h"
#include "voice_commands/voice_parser.h"

namespace padlark::voice {
namespace {

using namespace std::chrono_literals;

// normaliseLocale lowercases the id and turns '_' into '-', and the test expects an empty result
// for an empty id or one holding '/' or '..'. That matters because findModel below builds folder
// paths from the id under the root.
TEST(PocketsphinxModel, LocalesAndModels) {
    EXPECT_EQ(normaliseLocale("en-US"), "en-us");
    EXPECT_EQ(normaliseLocale("en_GB"), "en-gb");
    EXPECT_EQ(normaliseLocale("../en-us"), "");
    EXPECT_EQ(normaliseLocale("en/us"), "");
    EXPECT_EQ(normaliseLocale(""), "");

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string r = root.path().toStdString();
    EXPECT_FALSE(anyModelInstalled(r));
    EXPECT_FALSE(findModel(r, "en-US"));
    // The lambda fakes an installed model. The folder named after the id holds a subfolder of the
    // same name with an mdef file, a binary language model and a cmudict dictionary, each
    // containing the single byte "x". findModel accepts these files, so at this stage it looks at
    // which files exist, not at what they hold.
    auto install = [&](const std::string& id) {
        std::filesystem::create_directories(r + "/" + id + "/" + id);
        for (const std::string& f : {r + "/" + id + "/" + id + "/mdef", r + "/" + id + "/" + id + ".lm.bin",
                                    r + "/" + id + "/cmudict-" + id + ".dict"})
            std::ofstream(f) << "x";
    };
    install("en-us");
    install("de-de");
    // fr-fr has the folder layout but none of the three files, so anyModelInstalled is true only
    // because of en-us and de-de, and findModel for fr-FR fails below.
    std::filesystem::create_directories(r + "/fr-fr/fr-fr");  // incomplete: no files
    EXPECT_TRUE(anyModelInstalled(r));
    EXPECT_EQ(findModel(r, "en-US")->id, "en-us");
    EXPECT_EQ(findModel(r, "en-AU")->id, "en-us");  // English without a model of its own
    // The acoustic path is root/id/id, here root/en-us/en-us, even when en-IN falls back to the
    // English model.
    EXPECT_EQ(findModel(r, "en-IN")->acoustic, r + "/en-us/en-us");
    EXPECT_EQ(findModel(r, "de-DE")->id, "de-de");
    EXPECT_FALSE(findModel(r, "fr-FR"));
    EXPECT_FALSE(findModel(r, "ja-JP"));
}

// hintWords lowercases the phrase, splits it on whitespace and drops punctuation except the
// apostrophe, so "Show   Desktop!" gives show, desktop. One non-ASCII word empties the whole list:
// "café time" gives nothing, not even "time".
TEST(PocketsphinxHints, WordsAndCoverage) {
    EXPECT_EQ(hintWords("  Show   Desktop! "), (std::vector<std::string>{"show", "desktop"}));
    EXPECT_EQ(hintWords("don't stop"), (std::vector<std::string>{"don't", "stop"}));
    EXPECT_TRUE(hintWords("caf\u00E9 time").empty());  // not in an ASCII dictionary

    // The cases bear out a three-quarter rule. When the first value is at least the second it
    // passes, as with 60,60 and 56,13. Otherwise it needs at least 75 percent: 75 of 100 passes
    // and 74 of 100 fails. 0,0 fails.
    EXPECT_TRUE(preferHintReading(60, 60));
    EXPECT_TRUE(preferHintReading(56, 13));
    EXPECT_TRUE(preferHintReading(75, 100));
    EXPECT_FALSE(preferHintReading(74, 100));
    EXPECT_FALSE(preferHintReading(0, 0));

    // With punctuation on, the first letter and the lone word "i" become capitals and a full stop
    // is added. With it off the text is left as heard, and empty text gets no stop.
    EXPECT_EQ(formatDictation("i think i can", true), "I think I can.");
    EXPECT_EQ(formatDictation("i think i can", false), "i think i can");
    EXPECT_EQ(formatDictation("", true), "");
}

// Which reading becomes the transcript. Frames: 100 per second.
TEST(PocketsphinxHints, ChoosingBetweenDictationAndTheGrammar) {
    using W = std::vector<TimedWord>;
    // Each TimedWord is a word with its first and last frame. "send" at 10 to 40 runs from 0.10 s
    // to 0.40 s.
    const W sendItNow{{"send", 10, 40}, {"it", 41, 55}, {"now", 56, 90}};
    const W dictatedTail{{"send", 10, 40}, {"it", 41, 55}, {"now", 56, 90}, {"present", 100, 130}, {"her", 131, 160}};
    // Words starting with "ph_" are the grammar search's garbage readings, which the case names
    // call garbage. They stand for sounds that match no hint word.
    const W garbageThenEnter{{"ph_S", 10, 30}, {"ph_EH", 31, 60}, {"ph_N", 61, 95}, {"press", 100, 125},
                             {"enter", 126, 160}};
    const W enterAlone{{"press", 12, 40}, {"enter", 41, 80}};
    const W garbageOnly{{"ph_S", 10, 50}, {"ph_AH", 51, 90}};
    const W blip{{"undo", 20, 35}};
    // The grammar heard garbage at frames 10 to 30 and "undo" only at 150 to 165. The dictation it
    // must beat runs to frame 200 with six words.
    const W shortCommandInLongSpeech{{"ph_S", 10, 30}, {"undo", 150, 165}};
    const W dictatedAfter{{"send", 10, 40}, {"it", 41, 55}, {"now", 56, 90}, {"and", 100, 120},
                          {"later", 121, 160}, {"too", 161, 200}};
    struct Case {
        const char* name;
        W dictation;
        W grammar;
        bool punctuation;
        std::string text;
        bool command;
        std::vector<std::uint8_t> loud = {};  // frames holding speech; empty: all of them
    };
    // Speech in frames 30-100 only, silence to frame 180: dictation's last word runs on over it.
    std::vector<std::uint8_t> speechTo100(181, 0);
    // Frames 30 to 100 inclusive are loud, 71 of the 181. begin()+101 is the exclusive end.
    std::fill(speechTo100.begin() + 30, speechTo100.begin() + 101, 1);
    // Dictation's "dearth" spans frames 80 to 178, while the grammar's "enter" ends at 100. With
    // speechTo100 the command's frames 31 to 100 hold 70 of the 71 loud frames, so the command
    // wins. With speechTo170, frames 101 to 170 are loud too, so it covers 70 of 141 and dictation
    // wins. With no marks, every frame counts and dictation wins as well.
    const W runsOnOverSilence{{"you", 43, 51}, {"do", 52, 79}, {"dearth", 80, 178}};
    const W enterThenSilence{{"press", 31, 58}, {"enter", 59, 100}};
    // Speech goes on after the command: frames 30-170 are loud.
    std::vector<std::uint8_t> speechTo170(181, 0);
    // Frames 30 to 170 inclusive are loud, 141 of 181, so speech goes on 70 frames past the
    // command's end at frame 100.
    std::fill(speechTo170.begin() + 30, speechTo170.begin() + 171, 1);
    // In the "text then a command" cases the transcript is dictation's words ending before the
    // command's first frame (send it now, ending at 90, before press at 100), followed by the
    // command's words. With punctuation, only the dictated part is formatted ("Send it now.") and
    // the command is appended in lower case.
    const Case cases[] = {
        {"grammar heard garbage only", sendItNow, garbageOnly, false, "send it now", false},
        {"grammar heard nothing", sendItNow, {}, true, "Send it now.", false},
        {"a command alone that covers the speech", W{{"present", 12, 45}, {"her", 46, 80}}, enterAlone, true,
         "press enter", true},
        {"a command alone over less than 3/4 of the speech", dictatedAfter, enterAlone, false,
         "send it now and later too", false},
        {"a blip when dictation heard nothing", {}, blip, false, "", false},
        {"text then a command", dictatedTail, garbageThenEnter, false, "send it now press enter", true},
        {"text then a command, with punctuation", dictatedTail, garbageThenEnter, true, "Send it now. press enter",
         true},
        {"a short command at the end of long speech", dictatedAfter, shortCommandInLongSpeech, false,
         "send it now and later too", false},
        {"dictation's last word over the silence after a command", runsOnOverSilence, enterThenSilence, false,
         "press enter", true, speechTo100},
        {"the same words, but speech goes on after the command", runsOnOverSilence, enterThenSilence, false,
         "you do dearth", false, speechTo170},
        {"no frame marked: every frame counts", runsOnOverSilence, enterThenSilence, false, "you do dearth", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // command starts as the opposite of the expected value, so a chooseTranscript that never
        // wrote it fails the check.
        bool command = !c.command;
        EXPECT_EQ(chooseTranscript(c.dictation, c.grammar, c.punctuation, &command, c.loud), c.text);
        EXPECT_EQ(command, c.command);
    }
}

// A command is taken only when its words explain the sounds they span nearly as well as the
// dictation reading explains the same frames.
TEST(PocketsphinxHints, ACommandMustFitTheSoundsNearlyAsWellAsDictation) {
    using W = std::vector<TimedWord>;
    // Frames 0-99; dictation heard a sentence of three words.
    const W sentence{{"he", 0, 30}, {"was", 31, 60}, {"not", 61, 99}};
    // Each command word spans exactly the frames of a sentence word, so the acoustic scores alone
    // decide between them.
    const W commandOverAll{{"hit", 0, 30}, {"command", 31, 60}, {"equals", 61, 99}};
    const W garbageThenCommand{{"ph_HH", 0, 30}, {"ph_IY", 31, 59}, {"press", 60, 79}, {"enter", 80, 99}};
    // Per-frame acoustic scores: `before` for frames 0-59, `after` for 60-99.
    auto scores = [](float before, float after) {
        std::vector<float> s(100, before);
        std::fill(s.begin() + 60, s.end(), after);
        return s;
    };
    struct Case {
        const char* name;
        W grammar;
        std::vector<float> dictationScores;
        std::vector<float> grammarScores;
        std::string text;
        bool command;
        std::string unsure = {};  // a command heard but not sure of
        W dictation = {};          // empty: the sentence
        // kNoRival is the default margin, meaning no other command competed. The cases further
        // down set the margin near kSureMargin.
        double margin = kNoRival;  // over the grammar's best reading with another command
    };
    const auto allowance = static_cast<float>(kMinCommandFit);  // negative
    const auto sure = static_cast<float>(kSureCommandFit);       // negative, above the allowance
    // Halfway between the allowance and the sure fit, a command scoring this much worse per frame
    // than dictation is inside the allowance but not sure. Such a command is reported in unsure
    // and nothing is typed, unless dictation heard the same words.
    const float doubtful = (allowance + sure) / 2;
    const auto wordSure = static_cast<float>(kSureWordFit);  // negative
    // Grammar scores: frames 0-59 (garbage), 60-79 ("press") and 80-99 ("enter").
    auto oneWordOff = [](float garbage, float press, float enter) {
        std::vector<float> s(100, garbage);
        std::fill(s.begin() + 60, s.begin() + 80, press);
        std::fill(s.begin() + 80, s.end(), enter);
        return s;
    };
    // Grammar scores are set relative to dictation's -3 per frame, and the difference decides. At
    // least sure, the command is typed. Between the allowance and sure it is doubtful, and
    // agreeing dictation makes it sure. Beyond the allowance it loses even when dictation agrees.
    // A rival command within kSureMargin makes it doubtful however well it fits.
    const Case cases[] = {
        {"a command forced onto a sentence fits far worse", commandOverAll, scores(-3, -3),
         scores(-3 + 2 * allowance, -3 + 2 * allowance), "he was not", false},
        {"a command that fits better than dictation's guess", commandOverAll, scores(-4, -4), scores(-2.5f, -2.5f),
         "hit command equals", true},
        {"a command a little worse than dictation's guess, but sure", commandOverAll, scores(-3, -3),
         scores(-3 + sure / 2, -3 + sure / 2), "hit command equals", true},
        {"a command that fits but not surely: nothing typed, shown as doubtful", commandOverAll, scores(-3, -3),
         scores(-3 + doubtful, -3 + doubtful), "", false, "hit command equals"},
        {"the same fit, and dictation heard the same words: sure", commandOverAll, scores(-3, -3),
         scores(-3 + doubtful, -3 + doubtful), "hit command equals", true, "", commandOverAll},
        {"just beyond the allowance", commandOverAll, scores(-3, -3), scores(-3 + allowance - 0.5f, -3 + allowance - 0.5f),
         "he was not", false},
        {"beyond the allowance, even when dictation agrees", commandOverAll, scores(-3, -3),
         scores(-3 + allowance - 0.5f, -3 + allowance - 0.5f), "hit command equals", false, "", commandOverAll},
        // Only the command's frames count: the garbage before it may fit however it fits.
        {"text then a command that fits", garbageThenCommand, scores(-3, -4), scores(-20, -3), "he was press enter",
         true},
        {"text then a doubtful command: all of dictation is typed", garbageThenCommand, scores(-3, -3),
         scores(-20, -3 + doubtful), "he was not", false, "press enter"},
        // "press" fits better than dictation, "enter" badly: on average sure, but one word is not.
        {"a command with one word that fits badly", garbageThenCommand, scores(-3, -3),
         oneWordOff(-3, -3 - 2 * wordSure, -3 + 2 * wordSure), "he was not", false, "press enter"},
        {"a command whose words all fit", garbageThenCommand, scores(-3, -3), oneWordOff(-3, -3, -3 + std::max(wordSure, sure) / 2),
         "he was press enter", true},
        {"text then a command that does not fit", garbageThenCommand, scores(-4, -3), scores(-1, -3 + 2 * allowance),
         "he was not", false},
        {"no scores: no comparison", commandOverAll, {}, {}, "hit command equals", true},
        // Another command scored nearly as well: a misheard key, however well it fits.
        {"a rival command within the margin: doubtful", commandOverAll, scores(-4, -4), scores(-2.5f, -2.5f), "",
         false, "hit command equals", {}, kSureMargin / 2},
        {"a rival within the margin, even when dictation agrees", commandOverAll, scores(-3, -3), scores(-3, -3), "",
         false, "hit command equals", commandOverAll, 0.0},
        {"a rival just beyond the margin", commandOverAll, scores(-4, -4), scores(-2.5f, -2.5f), "hit command equals",
         true, "", {}, kSureMargin * 1.5},
        {"text then a command with a close rival: all of dictation is typed", garbageThenCommand, scores(-3, -4),
         scores(-20, -3), "he was not", false, "press enter", {}, kSureMargin / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool command = !c.command;
        // unsure starts as "stale", so a case expecting an empty value proves chooseTranscript
        // clears it rather than leaving the old text.
        std::string unsure = "stale";
        // AcousticFit bundles dictation's per-frame scores, the grammar's and the margin to the
        // nearest rival command. Empty score vectors give the "no scores" case, where the command
        // is taken without any comparison.
        const AcousticFit fit{c.dictationScores, c.grammarScores, c.margin};
        EXPECT_EQ(chooseTranscript(c.dictation.empty() ? sentence : c.dictation, c.grammar, false, &command, {}, fit,
                                   &unsure),
                  c.text);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(unsure, c.unsure);
    }
    // The mean difference over the command's own frames.
    const std::vector<float> dictation = scores(-3, -4);
    const std::vector<float> grammar = scores(-20, -3);
    // commandFit averages grammar minus dictation over the command's frames only. Over frames 60
    // to 99 that is -3 - (-4) = 1.0, so the -20 garbage frames 0 to 59 do not pull it down. A
    // reading of garbage alone has no command frames and gives 0.0.
    EXPECT_DOUBLE_EQ(commandFit(garbageThenCommand, {dictation, grammar}), 1.0);
    EXPECT_DOUBLE_EQ(commandFit(W{{"ph_AH", 0, 99}}, {dictation, grammar}), 0.0);  // no command
}

// Dictation agrees with a command when the words it heard from the command's start on are exactly
// the command's words.
TEST(PocketsphinxHints, DictationAgreesOnlyWithTheSameWordsOverTheCommand) {
    using W = std::vector<TimedWord>;
    const W garbageThenEnter{{"ph_HH", 0, 30}, {"ph_IY", 31, 59}, {"press", 60, 79}, {"enter", 80, 99}};
    struct Case {
        const char* name;
        W dictation;
        W grammar;
        bool agrees;
    };
    // Dictation's words from the command's first frame on must equal the command's words exactly.
    // A different word, an extra word after or a missing word each fail. So does a grammar reading
    // of garbage alone, or nothing heard at all.
    const Case cases[] = {
        {"the same words alone", W{{"press", 0, 40}, {"enter", 41, 99}}, W{{"press", 0, 40}, {"enter", 41, 99}}, true},
        {"text before, then the same words", W{{"he", 0, 30}, {"was", 31, 59}, {"press", 60, 79}, {"enter", 80, 99}},
         garbageThenEnter, true},
        {"a different last word", W{{"press", 0, 40}, {"center", 41, 99}}, W{{"press", 0, 40}, {"enter", 41, 99}},
         false},
        {"a word more after the command", W{{"press", 0, 40}, {"enter", 41, 80}, {"now", 81, 99}},
         W{{"press", 0, 40}, {"enter", 41, 80}}, false},
        {"a word missing", W{{"enter", 41, 99}}, W{{"press", 0, 40}, {"enter", 41, 99}}, false},
        {"the grammar heard garbage only", W{{"he", 0, 99}}, W{{"ph_HH", 0, 99}}, false},
        {"nothing heard", W{}, W{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dictationAgrees(c.dictation, c.grammar), c.agrees);
    }
}

// Frames are marked by energy against the utterance's own quiet and loud ends.
TEST(SpeechFrames, MarksTheLoudFramesOfAnUtterance) {
    // The lambda writes a sine, advancing 0.2 radians per sample at the given peak amplitude, into
    // samples [from, to) and leaves the rest untouched.
    auto tone = [](std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to, double amplitude) {
        for (std::size_t i = from; i < to; ++i)
            pcm[i] = static_cast<std::int16_t>(amplitude * std::sin(static_cast<double>(i) * 0.2));
    };
    SpeechFrames frames;
    // 0.5 s of silence, 1 s of speech, 1 s of silence.
    std::vector<std::int16_t> pcm(16000 * 5 / 2, 0);
    // Samples 8000 to 24000 at 16 kHz are 0.5 s to 1.5 s. Frame 100 falls inside the tone, while
    // frames 10 and 200 fall in the silence either side.
    tone(pcm, 8000, 24000, 8000);
    frames.mark(pcm.data(), pcm.size());
    // 40000 samples at 100 frames per second is 160 samples a frame, so 250 frames.
    ASSERT_EQ(frames.loud().size(), 250u);
    EXPECT_EQ(frames.loud()[10], 0);
    EXPECT_EQ(frames.loud()[100], 1);
    EXPECT_EQ(frames.loud()[200], 0);
    const auto loud = std::count(frames.loud().begin(), frames.loud().end(), 1);
    EXPECT_GE(loud, 99);  // the speech's 100 frames, give or take a window's overlap
    EXPECT_LE(loud, 103);

    // A quiet stretch of speech far below the loud end counts as silence; one near it counts.
    std::vector<std::int16_t> mixed(16000 * 3, 0);
    // The loud tone fills frames 25 to 75. The 200-amplitude tone fills frames 100 to 150, where
    // the ratio 16000/200 = 80 is about 38 dB. The 4000-amplitude tone fills frames 175 to 225, a
    // ratio of 4, about 12 dB.
    tone(mixed, 4000, 12000, 16000);
    tone(mixed, 16000, 24000, 200);   // 38 dB below
    tone(mixed, 28000, 36000, 4000);  // 12 dB below
    frames.mark(mixed.data(), mixed.size());
    EXPECT_EQ(frames.loud()[50], 1);
    EXPECT_EQ(frames.loud()[125], 0);
    EXPECT_EQ(frames.loud()[200], 1);

    // No contrast (speech throughout, or noise throughout): nothing is marked, every frame counts.
    std::vector<std::int16_t> steady(16000, 0);
    // A steady tone over the whole second gives mark no quiet end to compare against, so it marks
    // nothing. Each call replaces the previous marks rather than adding to them.
    tone(steady, 0, steady.size(), 3000);
    frames.mark(steady.data(), steady.size());
    EXPECT_TRUE(frames.loud().empty());
    // A null pointer with zero samples is accepted and also leaves the marks empty.
    frames.mark(nullptr, 0);
    EXPECT_TRUE(frames.loud().empty());
}

// The fixture shares one TestMainQueue, through which recognition reports and authorisation
// answers reach the test, and one speech service built on that queue.
class RecognizerTest : public ::testing::Test {
protected:
    struct Listener final : RecognitionListener {
        void onRecognition(const RecognitionUpdate& u) override { updates.push_back(u); }
        std::vector<RecognitionUpdate> updates;
    };

    // The loop polls done() between wait_and_drain(100) calls until the limit passes. It reports
    // no timeout, so callers check the result afterwards.
    void waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until) queue.wait_and_drain(100);
    }

    // The final transcript of samples fed in chunks of the given size.
    std::string recognise(SpeechRecognizer& recognizer, const std::vector<float>& pcm, std::size_t chunk,
                          bool commands) {
        auto request = recognizer.makeRequest();
        request->options.commandGrammar = commands;
        auto listener = std::make_shared<Listener>();
        auto task = recognizer.recognize(*request, listener);
        // Each step feeds up to chunk samples, and the last step feeds only the remainder. For
        // example, a chunk of 317 usually leaves a short final piece.
        for (std::size_t at = 0; at < pcm.size(); at += chunk)
            request->append(PcmView{pcm.data() + at, static_cast<int>(std::min(chunk, pcm.size() - at)), 16000});
        request->endAudio();
        // It waits for a final update, not just any report. After a timeout it returns the last
        // partial text, or "(nothing)" if no update arrived at all.
        waitFor([&] { return !listener->updates.empty() && listener->updates.back().final; });
        return listener->updates.empty() ? "(nothing)" : listener->updates.back().text;
    }

    testing::TestMainQueue queue;
    PocketsphinxSpeechService speech{queue};
};

TEST_F(RecognizerTest, TextThenACommandKeepsTheText) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("we need to buy milk press enter", "en-us+klatt", &said, &error)) << error;
    auto recognizer = speech.create("en-US");
    const std::string text = recognise(*recognizer, said, 1024, true);
    // The transcript goes through the command parser. It must come out as a text step for the
    // dictated words and a key action for Enter, and lastStats must show the grammar's reading was
    // used.
    const std::string steps = voice_commands::describeVoiceSteps(voice_commands::parseVoice(text, {}, true));
    EXPECT_TRUE(steps.starts_with("TEXT(we need to buy")) << steps;
    EXPECT_TRUE(steps.ends_with(") ACTION(key:36 Enter)")) << steps;
    EXPECT_TRUE(speech.lastStats().hintReading);
}

TEST_F(RecognizerTest, TheTranscriptDoesNotDependOnHowTheAudioIsChunked) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("the children are playing in the garden", "en-gb", &said, &error)) << error;
    auto recognizer = speech.create("en-US");
    // Fresh services, so each starts from the same normalisation.
    std::vector<std::string> heard;
    // Each size splits the same audio at different points. Each result also appends the raw
    // dictation from lastStats, so both the chosen transcript and dictation's own reading must
    // match across sizes.
    for (const std::size_t chunk : {1024u, 2048u, 317u}) {
        PocketsphinxSpeechService fresh{queue};
        auto r = fresh.create("en-US");
        heard.push_back(recognise(*r, said, chunk, true) + " | " + fresh.lastStats().dictation);
    }
    EXPECT_EQ(heard[0], heard[1]);
    EXPECT_EQ(heard[0], heard[2]);
}

TEST_F(RecognizerTest, TheVoiceNormalisationSurvivesARestart) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The file lives in a "speech" subfolder of the temporary home that does not exist yet.
    const std::string file = home.path().toStdString() + "/speech/normalisation";
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("please send me the report", "en-us", &said, &error)) << error;

    std::vector<double> cold;
    {
        PocketsphinxSpeechService first{queue};
        first.setNormalisationFile(file);
        auto r = first.create("en-US");
        recognise(*r, said, 1024, false);
        cold = first.lastStats().normalisation;
        // lastStats reports the normalisation the recogniser started from, 13 values. The cold run
        // begins from the model's own.
        ASSERT_EQ(cold.size(), 13u);
        recognise(*r, said, 1024, false);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    std::vector<double> warm;
    {
        PocketsphinxSpeechService second{queue};
        second.setNormalisationFile(file);
        auto r = second.create("en-US");
        recognise(*r, said, 1024, false);
        warm = second.lastStats().normalisation;
    }
    ASSERT_EQ(warm.size(), 13u);
    // The sum of absolute differences over the 13 values must exceed 0.5. This shows the second
    // service started from the saved values, not the model's default.
    double moved = 0;
    for (std::size_t i = 0; i < 13; ++i) moved += std::abs(warm[i] - cold[i]);
    EXPECT_GT(moved, 0.5) << "the restarted recogniser began from the model's default again";
    {
        // The file holds a header line followed by the values. Its first value must be within 0.5
        // of what the warm start reported.
        std::ifstream in(file);
        std::string header;
        std::getline(in, header);
        double first = 0;
        in >> first;
        EXPECT_NEAR(first, warm[0], 0.5);  // what was saved is what the next start used
    }

    // A garbled file is ignored (the model's default is used) and replaced by a good one.
    std::ofstream(file, std::ios::trunc) << "padlark-cepstral-mean 1\n1 2 nan\n";
    PocketsphinxSpeechService third{queue};
    third.setNormalisationFile(file);
    auto r = third.create("en-US");
    recognise(*r, said, 1024, false);
    const std::vector<double> fallback = third.lastStats().normalisation;
    ASSERT_EQ(fallback.size(), 13u);
    EXPECT_NEAR(fallback[0], cold[0], 1e-3);
    std::ifstream in(file);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "padlark-cepstral-mean 1");
}

// create gives a recogniser only for locales with an installed model, so fr-FR gets null.
TEST_F(RecognizerTest, StatusAndLocales) {
    EXPECT_EQ(speech.authorizationStatus(), SpeechAuth::authorized);
    EXPECT_NE(speech.create("en-US"), nullptr);
    EXPECT_NE(speech.create("en-GB"), nullptr);
    EXPECT_EQ(speech.create("fr-FR"), nullptr);
    // A service pointed at a root with no models reports restricted.
    PocketsphinxSpeechService none(queue, "/nonexistent");
    EXPECT_EQ(none.authorizationStatus(), SpeechAuth::restricted);
    SpeechAuth answer = SpeechAuth::notDetermined;
    none.requestAuthorization([&](SpeechAuth a) { answer = a; });
    // requestAuthorization does not call back before returning. The answer appears only once
    // queue.drain runs the queued callback.
    EXPECT_EQ(answer, SpeechAuth::notDetermined);  // answered later, on the main thread
    queue.drain();
    EXPECT_EQ(answer, SpeechAuth::restricted);
}

// Word times of each utterance count from its own start, in both searches, even when the
// grammar search sat out the utterances before (dictation only) and those were long.
TEST_F(RecognizerTest, ACommandAfterLongDictationIsStillACommand) {
    std::vector<float> sentence, command;
    std::string error;
    ASSERT_TRUE(testing::speak("i will call you back after lunch and then we can talk about the plan", "en-us+klatt",
                               &sentence, &error))
        << error;
    ASSERT_TRUE(testing::speak("press enter", "en-us+klatt", &command, &error)) << error;
    auto recognizer = speech.create("en-US");
    // The first call is dictation only, so the grammar search skips that utterance. The next two
    // calls check that long speech is not read as a command and that the short command after it
    // still is.
    EXPECT_FALSE(recognise(*recognizer, sentence, 1024, false).empty());
    EXPECT_FALSE(recognise(*recognizer, sentence, 1024, true).starts_with("press"));
    EXPECT_EQ(recognise(*recognizer, command, 1024, true), "press enter");
    EXPECT_TRUE(speech.lastStats().hintReading);
}

TEST_F(RecognizerTest, ACommandSaidAtAnotherSampleRate) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("select all", "en-us+klatt", &said, &error)) << error;
    // The same speech at 48 kHz: the request converts it.
    std::vector<float> at48 = testing::resample(said, 16000, 48000);
    auto recognizer = speech.create("en-US");
    auto request = recognizer->makeRequest();
    request->options.partialResults = true;
    request->options.addsPunctuation = true;
    request->options.contextualStrings = {"select all", "undo", "press enter"};
    auto listener = std::make_shared<Listener>();
    auto task = recognizer->recognize(*request, listener);
    for (std::size_t at = 0; at < at48.size(); at += 3000)
        request->append(PcmView{at48.data() + at, static_cast<int>(std::min<std::size_t>(3000, at48.size() - at)), 48000});
    request->endAudio();
    waitFor([&] { return !listener->updates.empty() && listener->updates.back().final; });
    ASSERT_FALSE(listener->updates.empty());
    EXPECT_TRUE(listener->updates.back().hasResult);
    EXPECT_EQ(listener->updates.back().text, "select all");
    // With partial results on, every update before the last must be non-final, so exactly one
    // final report arrives.
    for (std::size_t i = 0; i + 1 < listener->updates.size(); ++i) EXPECT_FALSE(listener->updates[i].final);
    const RecognitionStats stats = speech.lastStats();
    // audioSeconds is compared with the original 16 kHz length within 0.01 s, so the 48 kHz input
    // is counted at its true duration.
    EXPECT_NEAR(stats.audioSeconds, said.size() / 16000.0, 0.01);
    EXPECT_TRUE(stats.hintReading);
    // A finished task reports nothing more when cancelled.
    const std::size_t reports = listener->updates.size();
    task->cancel();
    queue.drain();
    EXPECT_EQ(listener->updates.size(), reports);
}

TEST_F(RecognizerTest, SilenceGivesNothing) {
    auto recognizer = speech.create("en-US");
    // Two seconds of zeros must give an empty final transcript both from dictation alone and when
    // hint words bring in the grammar search.
    for (const bool hints : {false, true}) {
        SCOPED_TRACE(hints ? "with hints" : "without hints");
        auto request = recognizer->makeRequest();
        if (hints) request->options.contextualStrings = {"select all", "undo", "press enter", "new paragraph"};
        auto listener = std::make_shared<Listener>();
        auto task = recognizer->recognize(*request, listener);
        const std::vector<float> silence(16000 * 2, 0.0f);
        request->append(PcmView{silence.data(), static_cast<int>(silence.size()), 16000});
        request->endAudio();
        waitFor([&] { return !listener->updates.empty() && listener->updates.back().final; });
        ASSERT_FALSE(listener->updates.empty());
        EXPECT_EQ(listener->updates.back().text, "");
    }
}

TEST_F(RecognizerTest, ACancelledTaskReportsOneErrorAndNoResults) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("hello there", "en-us", &said, &error)) << error;
    auto recognizer = speech.create("en-US");
    auto request = recognizer->makeRequest();
    request->options.partialResults = true;
    auto listener = std::make_shared<Listener>();
    auto task = recognizer->recognize(*request, listener);
    request->append(PcmView{said.data(), static_cast<int>(said.size()), 16000});
    // cancel is called twice and the audio still ends afterwards, yet exactly one report must
    // come.
    task->cancel();
    task->cancel();
    request->endAudio();
    request->append(PcmView{said.data(), 100, 16000});  // after the end: ignored
    EXPECT_TRUE(listener->updates.empty());  // never from inside cancel
    // The test waits for the first report, then sleeps and drains again to catch any late second
    // report before counting.
    waitFor([&] { return !listener->updates.empty(); }, 10s);
    std::this_thread::sleep_for(200ms);
    queue.drain();
    ASSERT_EQ(listener->updates.size(), 1u);
    // The single report has no result and the error "cancelled".
    EXPECT_FALSE(listener->updates[0].hasResult);
    EXPECT_EQ(listener->updates[0].error, "cancelled");
}

// Both searches take audio while it arrives; a task cancelled half-way leaves neither mid-utterance.
TEST_F(RecognizerTest, AfterATaskCancelledMidUtteranceTheNextIsHeard) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("copy that", "en-us+klatt", &said, &error)) << error;
    auto recognizer = speech.create("en-US");
    // Each round feeds half the phrase and cancels while the utterance is open. Each round must
    // give exactly one cancelled report.
    for (int round = 0; round < 2; ++round) {
        auto request = recognizer->makeRequest();
        request->options.commandGrammar = true;
        auto listener = std::make_shared<Listener>();
        auto task = recognizer->recognize(*request, listener);
        request->append(PcmView{said.data(), static_cast<int>(said.size() / 2), 16000});
        std::this_thread::sleep_for(100ms);  // let the engine take the first half
        task->cancel();
        waitFor([&] { return !listener->updates.empty(); }, 10s);
        ASSERT_EQ(listener->updates.size(), 1u);
        EXPECT_EQ(listener->updates[0].error, "cancelled");
    }
    // After two cancelled rounds the same recogniser must still hear the whole phrase as "copy
    // that".
    EXPECT_EQ(recognise(*recognizer, said, 1024, true), "copy that");
}

}  // namespace
}  // namespace padlark::voice
