// The speech model is let go after a quiet period and loaded again by the next session, with real
// speech: a session that starts right after the release, or one that is under way when the
// release is due, still hears what was said.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/voice_e2e/speech_fixture.h"
#include "tests/support/test_main_queue.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pocketsphinx/speech_model_lifetime.h"

namespace padlark::voice {
namespace {

using namespace std::chrono_literals;

constexpr double kReleaseMs = 1000;  // virtual time

struct Listener final : RecognitionListener {
    void onRecognition(const RecognitionUpdate& u) override { updates.push_back(u); }
    bool finished() const { return !updates.empty() && (updates.back().final || !updates.back().error.empty()); }
    std::vector<RecognitionUpdate> updates;
};

class ModelLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testing::speak("select all", "en-us+klatt", &said_, &error)) << error;
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until) queue_.wait_and_drain(100);
        return done();
    }

    struct Session {
        std::unique_ptr<SpeechRecognizer> recognizer;
        std::unique_ptr<RecognitionRequest> request;
        std::unique_ptr<RecognitionTask> task;
        std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    };

    Session start() {
        Session s;
        s.recognizer = lifetime_.create("en-US");
        s.request = s.recognizer->makeRequest();
        s.request->options.contextualStrings = {"select all", "undo", "press enter"};
        s.task = s.recognizer->recognize(*s.request, s.listener);
        return s;
    }

    void speakInto(Session& s) {
        s.request->append(PcmView{said_.data(), static_cast<int>(said_.size()), 16000});
        s.request->endAudio();
    }

    std::string heard(Session& s) {
        EXPECT_TRUE(waitFor([&] { return s.listener->finished(); }));
        return s.listener->finished() ? s.listener->updates.back().text : std::string("(nothing)");
    }

    testing::TestMainQueue queue_;
    PocketsphinxSpeechService speech_{queue_};
    SpeechModelLifetime lifetime_{speech_, queue_, queue_.sim, kReleaseMs};
    std::vector<float> said_;
};

TEST_F(ModelLifetimeTest, NothingIsLoadedUntilAskedAndWarmingUpLoads) {
    EXPECT_FALSE(speech_.anyModelLoaded());
    lifetime_.warmUp("en-US");
    EXPECT_TRUE(waitFor([&] { return speech_.anyModelLoaded(); }, 60s));
    queue_.advance(kReleaseMs);
    EXPECT_TRUE(waitFor([&] { return !speech_.anyModelLoaded(); }, 10s)) << "released once unused";
}

TEST_F(ModelLifetimeTest, SessionStartingAsTheModelIsReleasedLoadsItAgain) {
    Session first = start();
    speakInto(first);
    EXPECT_EQ(heard(first), "select all");
    ASSERT_TRUE(speech_.anyModelLoaded());

    // The release falls due and the next press comes at once, before the decoder thread is done
    // freeing the model.
    queue_.advance(kReleaseMs);
    Session second = start();
    speakInto(second);
    EXPECT_EQ(heard(second), "select all");
}

TEST_F(ModelLifetimeTest, ReleaseDueDuringASessionWaitsForItsEnd) {
    lifetime_.warmUp("en-US");
    ASSERT_TRUE(waitFor([&] { return speech_.anyModelLoaded(); }, 60s));
    Session s = start();
    s.request->append(PcmView{said_.data(), static_cast<int>(said_.size() / 2), 16000});
    queue_.advance(kReleaseMs);  // mid-utterance
    EXPECT_TRUE(speech_.anyModelLoaded());
    s.request->append(PcmView{said_.data() + said_.size() / 2, static_cast<int>(said_.size() - said_.size() / 2), 16000});
    s.request->endAudio();
    EXPECT_EQ(heard(s), "select all");
    // Let go once a later check finds it idle.
    bool released = false;
    for (int period = 0; period < 20 && !released; ++period) {
        queue_.advance(kReleaseMs);
        released = waitFor([&] { return !speech_.anyModelLoaded(); }, 1s);
    }
    EXPECT_TRUE(released);
}

}  // namespace
}  // namespace padlark::voice
