// Voice input only while our login session is the one in front: a press while another session
// is in front starts nothing, and a session that loses the seat mid-utterance ends without
// typing a word.
#include "tests/support/voice_controller_fixture.h"

namespace padlark::testing {
namespace {

using Phase = voice::VoiceController::Phase;

constexpr int kRound = 788;     // may use its own microphone
constexpr int kFirstGen = 614;  // the computer's microphone only
constexpr const char* kWaits = "show \"Voice input waits while another session is in front\" exclamationmark";

TEST_F(ControllerTest, APressWhileAnotherSessionIsInFrontStartsNothing) {
    struct Case {
        const char* name;
        const char* source;
        int pid;
    };
    const Case cases[] = {
        {"the computer's microphone", "mac", kFirstGen},
        {"the remote's microphone", "remote", kRound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        queue.drain();
        unlockCalls.clear();
        speech = FakeSpeech(queue);
        mic = FakeMicrophone();
        indicator.events.clear();
        ListeningSocket helperSocket(socketPath());
        voice::VoiceRemoteSettings s;
        s.source = c.source;
        storeSettings(c.pid, s);
        sim.session_activity.set_active(false);
        voice::VoiceController& vc = make();

        vc.button(c.pid, true);
        queue.drain();
        EXPECT_EQ(vc.phase(), Phase::idle);
        EXPECT_EQ(indicator.last(), kWaits);
        EXPECT_EQ(mic.starts, 0);
        EXPECT_TRUE(speech.createdFor.empty());
        EXPECT_TRUE(unlockCalls.empty()) << "the remote's voice was unlocked for someone else";
        EXPECT_FALSE(vc.connected());

        // Back in front, the same press listens.
        sim.session_activity.set_active(true);
        vc.button(c.pid, true);
        EXPECT_EQ(vc.phase(), Phase::listening);
        EXPECT_EQ(indicator.last(), "show listening mic.fill");
    }
}

TEST_F(ControllerTest, LosingTheSeatEndsTheUtteranceWithoutTypingIt) {
    struct Case {
        const char* name;
        bool released;  // the button was let go before the switch: the tail was running
    };
    for (const Case c : {Case{"while listening", false}, Case{"while finishing", true}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        queue.drain();
        sim.session_activity.set_active(true);
        speech = FakeSpeech(queue);
        mic = FakeMicrophone();
        voice::VoiceController& vc = make();
        vc.button(kFirstGen, true);
        ASSERT_EQ(vc.phase(), Phase::listening);
        speech.result("my password is", false);
        if (c.released) vc.button(kFirstGen, false);
        const std::size_t before = sim.effects.size();

        sim.session_activity.set_active(false);
        EXPECT_EQ(vc.phase(), Phase::idle);
        EXPECT_FALSE(vc.micRunning());
        EXPECT_TRUE(speech.task().cancelled);
        EXPECT_FALSE(vc.hasRequest());
        EXPECT_FALSE(vc.completionPending());
        EXPECT_EQ(vc.textUtf8(), "");
        EXPECT_EQ(indicator.last(), kWaits);

        // What the recogniser still hands back, and every timer, types nothing.
        speech.result("my password is hunter", true);
        advance(5000);
        EXPECT_EQ(effects(before), std::vector<std::string>{});
        EXPECT_EQ(vc.lastResult(), QString());
    }
}

TEST_F(ControllerTest, AnIdleControllerOnlyListensForTheSeat) {
    voice::VoiceController& vc = make();
    EXPECT_TRUE(sim.session_activity.hooked());
    sim.session_activity.set_active(false);
    sim.session_activity.set_active(true);
    EXPECT_TRUE(indicator.events.empty()) << "nothing to say while nothing was listening";
    EXPECT_EQ(vc.phase(), Phase::idle);
    controller.reset();
    EXPECT_FALSE(sim.session_activity.hooked()) << "a gone controller must not be called back";
}

}  // namespace
}  // namespace padlark::testing
