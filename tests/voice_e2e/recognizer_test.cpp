// The embedded recogniser on its own: which model a locale gets, the hint grammar and the choice
// between its reading and dictation, and a task's reports (partial, final, cancelled) with real
// speech.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/voice_e2e/speech_fixture.h"
#include "tests/voice_stream/test_main_queue.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/pocketsphinx_hints.h"
#include "voice/pocketsphinx_model.h"
#include "voice/pocketsphinx_recognizer.h"

namespace padlark::voice {
namespace {

using namespace std::chrono_literals;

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
    auto install = [&](const std::string& id) {
        std::filesystem::create_directories(r + "/" + id + "/" + id);
        for (const std::string& f : {r + "/" + id + "/" + id + "/mdef", r + "/" + id + "/" + id + ".lm.bin",
                                    r + "/" + id + "/cmudict-" + id + ".dict"})
            std::ofstream(f) << "x";
    };
    install("en-us");
    install("de-de");
    std::filesystem::create_directories(r + "/fr-fr/fr-fr");  // incomplete: no files
    EXPECT_TRUE(anyModelInstalled(r));
    EXPECT_EQ(findModel(r, "en-US")->id, "en-us");
    EXPECT_EQ(findModel(r, "en-AU")->id, "en-us");  // English without a model of its own
    EXPECT_EQ(findModel(r, "en-IN")->acoustic, r + "/en-us/en-us");
    EXPECT_EQ(findModel(r, "de-DE")->id, "de-de");
    EXPECT_FALSE(findModel(r, "fr-FR"));
    EXPECT_FALSE(findModel(r, "ja-JP"));
}

TEST(PocketsphinxHints, GrammarFromHints) {
    const auto known = [](const std::string& w) { return w != "zorblat"; };
    EXPECT_EQ(hintWords("  Show   Desktop! "), (std::vector<std::string>{"show", "desktop"}));
    EXPECT_EQ(hintWords("don't stop"), (std::vector<std::string>{"don't", "stop"}));
    EXPECT_TRUE(hintWords("caf\u00E9 time").empty());  // not in an ASCII dictionary
    int used = 0;
    EXPECT_EQ(hintGrammar({"press enter", "Press Enter.", "zorblat now", "", "new line"}, known, &used),
              "#JSGF V1.0;\ngrammar hints;\npublic <hint> = press enter | new line;\n");
    EXPECT_EQ(used, 2);
    EXPECT_EQ(hintGrammar({"zorblat"}, known), "");

    EXPECT_TRUE(preferHintReading(60, 60));
    EXPECT_TRUE(preferHintReading(56, 13));
    EXPECT_TRUE(preferHintReading(75, 100));
    EXPECT_FALSE(preferHintReading(74, 100));
    EXPECT_FALSE(preferHintReading(0, 0));

    EXPECT_EQ(formatDictation("i think i can", true), "I think I can.");
    EXPECT_EQ(formatDictation("i think i can", false), "i think i can");
    EXPECT_EQ(formatDictation("", true), "");
}

class RecognizerTest : public ::testing::Test {
protected:
    struct Listener final : RecognitionListener {
        void onRecognition(const RecognitionUpdate& u) override { updates.push_back(u); }
        std::vector<RecognitionUpdate> updates;
    };

    void waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until) queue.wait_and_drain(100);
    }

    testing::TestMainQueue queue;
    PocketsphinxSpeechService speech{queue};
};

TEST_F(RecognizerTest, StatusAndLocales) {
    EXPECT_EQ(speech.authorizationStatus(), SpeechAuth::authorized);
    EXPECT_NE(speech.create("en-US"), nullptr);
    EXPECT_NE(speech.create("en-GB"), nullptr);
    EXPECT_EQ(speech.create("fr-FR"), nullptr);
    PocketsphinxSpeechService none(queue, "/nonexistent");
    EXPECT_EQ(none.authorizationStatus(), SpeechAuth::restricted);
    SpeechAuth answer = SpeechAuth::notDetermined;
    none.requestAuthorization([&](SpeechAuth a) { answer = a; });
    EXPECT_EQ(answer, SpeechAuth::notDetermined);  // answered later, on the main thread
    queue.drain();
    EXPECT_EQ(answer, SpeechAuth::restricted);
}

TEST_F(RecognizerTest, ACommandSaidAtAnotherSampleRate) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(testing::speak("select all", "en-us", &said, &error)) << error;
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
    for (std::size_t i = 0; i + 1 < listener->updates.size(); ++i) EXPECT_FALSE(listener->updates[i].final);
    const RecognitionStats stats = speech.lastStats();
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
    task->cancel();
    task->cancel();
    request->endAudio();
    request->append(PcmView{said.data(), 100, 16000});  // after the end: ignored
    EXPECT_TRUE(listener->updates.empty());  // never from inside cancel
    waitFor([&] { return !listener->updates.empty(); }, 10s);
    std::this_thread::sleep_for(200ms);
    queue.drain();
    ASSERT_EQ(listener->updates.size(), 1u);
    EXPECT_FALSE(listener->updates[0].hasResult);
    EXPECT_EQ(listener->updates[0].error, "cancelled");
}

}  // namespace
}  // namespace padlark::voice
