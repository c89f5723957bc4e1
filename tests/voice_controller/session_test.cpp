// The session state machine: refusals, listening, the release tail, completion and its safety
// net, and a new session while the previous one finishes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/voice_controller_fixture.h"
#include "voice_commands/voice_words.h"

namespace padlark::testing {
namespace {

using voice::MicAuth;
using voice::SpeechAuth;
using Phase = voice::VoiceController::Phase;

// Every case in this file that uses the remote's own microphone presses this remote, and only
// after remoteSource() has been stored for it.
constexpr int kRound = 788;  // may use its own microphone
constexpr int kFirstGen = 614;

// These are the default settings with only the source changed, so the remote stays enabled and
// keeps the default locale and punctuation. Stored for kRound, this makes
// settingsFor(kRound).usesRemoteMic() true, which is how the refusal table below decides which
// remote presses.
voice::VoiceRemoteSettings remoteSource() {
    voice::VoiceRemoteSettings s;
    s.source = "remote";
    return s;
}

// Each case sets up exactly one reason to refuse on fresh fakes and then presses once. The press
// must leave the controller idle, with no microphone and no task, and must show the case's text.
// Access is requested only when a status is still undetermined, and then only once.
TEST_F(ControllerTest, EveryRefusalShowsItsText) {
    struct Case {
        const char* name;
        // This runs before make(), so it can change both the fakes and the stored settings that
        // the new controller reads when it is built.
        std::function<void(ControllerTest&)> arrange;
        const char* shown;
        // These are the expected values of mic.accessRequests and speech.authRequests after the
        // press. They are 1 only in the matching "not yet asked" case.
        int micRequests;
        int speechRequests;
    };
    const std::vector<Case> cases = {
        {"microphone not yet asked", [](ControllerTest& t) { t.mic.status = MicAuth::notDetermined; },
         "Allow the microphone, then try again", 1, 0},
        {"speech recognition not yet asked", [](ControllerTest& t) { t.speech.status = SpeechAuth::notDetermined; },
         "Allow Speech Recognition, then try again", 0, 1},
        {"microphone denied", [](ControllerTest& t) { t.mic.status = MicAuth::denied; },
         "Voice setup: allow the microphone", 0, 0},
        {"microphone restricted", [](ControllerTest& t) { t.mic.status = MicAuth::restricted; },
         "Voice setup: allow the microphone", 0, 0},
        {"speech denied", [](ControllerTest& t) { t.speech.status = SpeechAuth::denied; },
         "Voice setup: allow Speech Recognition", 0, 0},
        {"speech restricted", [](ControllerTest& t) { t.speech.status = SpeechAuth::restricted; },
         "Voice setup: allow Speech Recognition", 0, 0},
        {"no recogniser for the locale",
         [](ControllerTest& t) {
             // With the locale set to fr-FR, the press is expected to show the same "not
             // available" text as a recogniser that is switched off.
             voice::VoiceRemoteSettings s;
             s.locale = "fr-FR";
             t.storeSettings(kFirstGen, s);
         },
         "Speech recognition is not available", 0, 0},
        {"recogniser not available", [](ControllerTest& t) { t.speech.available = false; },
         "Speech recognition is not available", 0, 0},
        {"microphone cannot start", [](ControllerTest& t) { t.mic.startOk = false; },
         "Couldn't start the microphone", 0, 0},
        {"microphone has no input format", [](ControllerTest& t) { t.mic.format = {0, 0}; },
         "Couldn't start the microphone", 0, 0},
        {"helper not allowed",
         [](ControllerTest& t) {
             // The remote source makes kRound the pressed remote, so the helper check is reached.
             t.storeSettings(kRound, remoteSource());
             t.helper.isEnabled = false;
         },
         "Voice setup: allow the Padlark helper", 0, 0},
        {"helper enabled but not running", [](ControllerTest& t) { t.storeSettings(kRound, remoteSource()); },
         "Voice helper isn't running", 0, 0},
        {"remote source, speech denied",
         [](ControllerTest& t) {
             // No ListeningSocket is created in this test, so the helper isn't running here
             // either. The speech text is still expected, so the speech permission is checked
             // before the helper.
             t.storeSettings(kRound, remoteSource());
             t.speech.status = SpeechAuth::denied;
         },
         "Voice setup: allow Speech Recognition", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old controller is destroyed before the drain, so work it posted runs against
        // nothing. Clearing prefs keeps an earlier case's stored remote source from changing which
        // remote presses.
        controller.reset();
        queue.drain();
        prefs()->clear();
        speech = FakeSpeech(queue);
        mic = FakeMicrophone();
        helper = FakeHelper();
        indicator.events.clear();
        c.arrange(*this);
        voice::VoiceController& vc = make();
        // kRound presses only when its stored settings want its own microphone. Every other case
        // presses kFirstGen.
        const int pid = vc.settingsFor(kRound).usesRemoteMic() ? kRound : kFirstGen;
        vc.button(pid, true);
        // Draining runs any posted work before the checks, so a refusal that arrives through the
        // queue is seen too.
        queue.drain();
        EXPECT_EQ(indicator.last(), std::string("show \"") + c.shown + "\" exclamationmark");
        EXPECT_EQ(vc.phase(), Phase::idle);
        EXPECT_FALSE(vc.micRunning());
        EXPECT_FALSE(vc.hasTask());
        EXPECT_EQ(mic.accessRequests, c.micRequests);
        EXPECT_EQ(speech.authRequests, c.speechRequests);
    }
}

// A press, a release and 5000 ms of timers together must produce no indicator event, no recogniser
// and no microphone start.
TEST_F(ControllerTest, ADisabledRemoteDoesNothingAtAll) {
    voice::VoiceRemoteSettings off;
    off.enabled = false;
    storeSettings(kFirstGen, off);
    voice::VoiceController& vc = make();
    vc.button(kFirstGen, true);
    vc.button(kFirstGen, false);
    advance(5000);
    EXPECT_TRUE(indicator.events.empty());
    EXPECT_TRUE(speech.createdFor.empty());
    EXPECT_EQ(mic.starts, 0);
}

TEST_F(ControllerTest, AnswersToAccessRequestsAreStored) {
    mic.status = MicAuth::notDetermined;
    speech.status = SpeechAuth::notDetermined;
    voice::VoiceController& vc = make();
    // With both statuses undetermined, the first start asks only for the microphone. Speech is
    // asked on the next start, and only the third start listens, so each start asks for at most
    // one permission.
    vc.start(kFirstGen);
    ASSERT_TRUE(mic.pendingAnswer);
    mic.pendingAnswer(MicAuth::authorized);
    EXPECT_EQ(vc.micAuth(), MicAuth::authorized);
    vc.start(kFirstGen);
    ASSERT_TRUE(speech.pendingAnswer);
    speech.pendingAnswer(SpeechAuth::authorized);
    EXPECT_EQ(vc.speechAuth(), SpeechAuth::authorized);
    vc.start(kFirstGen);
    EXPECT_EQ(vc.phase(), Phase::listening);

    // Refused access opens the sound settings instead of asking.
    mic.status = MicAuth::denied;
    // refreshAuth re-reads the fake's status. requestMic then opens the settings instead of
    // asking, so accessRequests stays at the single earlier request.
    vc.refreshAuth();
    EXPECT_EQ(vc.micAuth(), MicAuth::denied);
    vc.requestMic();
    EXPECT_EQ(mic.settingsOpened, 1);
    EXPECT_EQ(mic.accessRequests, 1);
}

TEST_F(ControllerTest, ListeningOnTheComputersMicrophone) {
    // The blank-named command adds no hint: the contextual strings are the built-in hints plus
    // one, with "Show Desktop" last.
    voice_commands::CustomCommand show{"00000000-0000-4000-8000-000000000001", "Show Desktop", "key:103"};
    voice_commands::CustomCommand blank{"00000000-0000-4000-8000-000000000002", "", "key:1"};
    commands->setCustom({show, blank});
    voice::VoiceRemoteSettings s;
    // Punctuation is off here, so the request below must have addsPunctuation false.
    s.punctuation = false;
    storeSettings(kFirstGen, s);
    voice::VoiceController& vc = make();

    vc.button(kFirstGen, true);
    EXPECT_EQ(vc.phase(), Phase::listening);
    EXPECT_EQ(indicator.last(), "show listening mic.fill");
    EXPECT_TRUE(vc.micRunning());
    EXPECT_FALSE(vc.usesRemoteMic());
    EXPECT_EQ(speech.createdFor.back(), "en-US");

    const voice::RequestOptions& o = speech.request().options;
    EXPECT_TRUE(o.partialResults);
    EXPECT_FALSE(o.addsPunctuation);
    EXPECT_TRUE(o.requiresOnDevice);
    const auto hints = voice_commands::voiceHints();
    ASSERT_EQ(o.contextualStrings.size(), hints.size() + 1);
    EXPECT_EQ(o.contextualStrings.front(), "press enter");
    EXPECT_EQ(o.contextualStrings.back(), "Show Desktop");
    EXPECT_TRUE(o.commandGrammar);

    // Microphone buffers reach the request and the level window.
    const float samples[320] = {};
    // A level of 0.05 shows in the level window as 0.45, so the window stores a scaled value, not
    // the raw level.
    mic.sink->onMicrophoneAudio(voice::PcmView{samples, 320, 16000}, 0.05f);
    EXPECT_EQ(speech.request().frames, 320);
    EXPECT_FLOAT_EQ(vc.levels().back(), 0.45f);

    speech.result("hello", false);
    EXPECT_EQ(vc.textUtf8(), "hello");
    EXPECT_EQ(vc.phase(), Phase::listening);

    // Releasing starts a 300 ms tail on the computer's microphone. At 299 ms the microphone still
    // runs and audio still reaches the request (640 frames). At 300 ms the microphone stops and
    // the request is ended.
    vc.button(kFirstGen, false);
    EXPECT_EQ(vc.phase(), Phase::finishing);
    advance(299);
    EXPECT_TRUE(vc.micRunning());
    EXPECT_FALSE(speech.request().ended);
    // Audio still flows while finishing.
    mic.sink->onMicrophoneAudio(voice::PcmView{samples, 320, 16000}, 0.2f);
    EXPECT_EQ(speech.request().frames, 640);
    advance(1);
    EXPECT_FALSE(vc.micRunning());
    EXPECT_TRUE(speech.request().ended);

    const std::size_t before = sim.effects.size();
    // The final result is typed with a trailing space, while lastResult keeps the text without it.
    // The indicator hides after 0.6, and task, request and pending completion are all cleared.
    speech.result("hello world", true);
    EXPECT_EQ(vc.phase(), Phase::idle);
    EXPECT_EQ(effects(before), std::vector<std::string>{"type hello world "});
    EXPECT_EQ(vc.lastResult(), QStringLiteral("hello world"));
    EXPECT_EQ(vc.lastTyped(), "hello world ");
    EXPECT_EQ(indicator.last(), "hide 0.6");
    EXPECT_FALSE(vc.hasTask());
    EXPECT_FALSE(vc.hasRequest());
    EXPECT_FALSE(vc.completionPending());

    // Commands off: no hints.
    commands->setEnabled(false);
    // With commands disabled, a new session's request carries no contextual strings and no command
    // grammar.
    vc.start(kFirstGen);
    EXPECT_TRUE(speech.request().options.contextualStrings.empty());
    EXPECT_FALSE(speech.request().options.commandGrammar);
}

// The first press unlocks the remote once and connects to the helper. The computer's microphone
// never starts (mic.starts stays 0), and the release tail is 500 ms instead of 300.
TEST_F(ControllerTest, TheRemoteMicrophoneUnlocksConnectsAndHasTheLongerTail) {
    ListeningSocket helperSocket(socketPath());
    storeSettings(kRound, remoteSource());
    voice::VoiceController& vc = make();
    vc.button(kRound, true);
    EXPECT_EQ(unlockCalls, std::vector<int>{kRound});
    EXPECT_TRUE(vc.connected());
    EXPECT_EQ(vc.phase(), Phase::listening);
    EXPECT_TRUE(vc.usesRemoteMic());
    EXPECT_EQ(mic.starts, 0);
    EXPECT_EQ(indicator.last(), "show listening mic.fill");

    vc.button(kRound, false);
    advance(499);
    EXPECT_FALSE(speech.request().ended);
    advance(1);
    EXPECT_TRUE(speech.request().ended);
}

// Spoken navigation presses the keys that apps here answer: Alt and the arrows for back and
// forward (Control and the brackets do nothing in browsers and file managers), the Super key
// alone for the overview.
TEST_F(ControllerTest, SpokenNavigationPressesTheKeysOfThisDesktop) {
    struct Case {
        const char* said;
        std::vector<std::string> effects;
        const char* shown;
    };
    const Case cases[] = {
        // 0x80000 is Alt; the arrows carry the engine's arrow-key bits (0xa00000) as well.
        {"go back", {"key down 123 flags=0xa80000", "key up 123 flags=0xa80000"}, "show \"Back\" command"},
        {"go forward", {"key down 124 flags=0xa80000", "key up 124 flags=0xa80000"}, "show \"Forward\" command"},
        {"mission control", {"key down 127 flags=0x0", "key up 127 flags=0x0"}, "show \"Overview\" command"},
    };
    // One controller serves every case. Each start opens a new session, and a final result that is
    // a command presses keys and leaves the controller idle.
    voice::VoiceController& vc = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        vc.start(kFirstGen);
        const std::size_t before = sim.effects.size();
        speech.result(c.said, true);
        EXPECT_EQ(vc.phase(), Phase::idle);
        EXPECT_EQ(effects(before), c.effects);
        EXPECT_EQ(indicator.last(), c.shown);
    }
}

// Only a command the recogniser is sure of runs. A doubtful one does nothing and the indicator
// says what was heard; dictation is typed whether it was heard with confidence or not, and words
// the recogniser found no command in are never read as one.
TEST_F(ControllerTest, OnlyASureCommandRuns) {
    struct Case {
        const char* name;
        const char* text;
        bool wordsOnly;
        const char* unsure;
        std::vector<std::string> effects;
        const char* shown;
    };
    // Each case feeds speech.decided the dictated text, whether the recogniser found only words,
    // and a command it was unsure of. Only the first case, with nothing unsure and words not
    // flagged as only words, presses keys.
    const Case cases[] = {
        {"a sure command runs", "press home", false, "", {"key down 115 flags=0x0", "key up 115 flags=0x0"},
         "show \"Home\" command"},
        {"a doubtful command alone does nothing", "", true, "press home", {}, "show \"Not sure: press home?\" exclamationmark"},
        {"dictation before a doubtful command is typed", "send it now", true, "press enter", {"type send it now "},
         "show \"Not sure: press enter?\" exclamationmark"},
        {"dictation is typed", "see you at noon", true, "", {"type see you at noon "}, "hide 0.6"},
        {"dictation that sounds like a command is typed as words", "select all", true, "", {"type select all "},
         "hide 0.6"},
    };
    voice::VoiceController& vc = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vc.start(kFirstGen);
        const std::size_t before = sim.effects.size();
        speech.decided(c.text, c.wordsOnly, c.unsure);
        EXPECT_EQ(vc.phase(), Phase::idle);
        EXPECT_EQ(effects(before), c.effects);
        EXPECT_EQ(indicator.last(), c.shown);
    }
}

// No final result ever arrives here. Release at 0 ends the request at 300 ms, and at 3500 ms the
// controller completes on its own with the partial "press enter": 3499 ms is still finishing, and
// 3500 presses Enter.
TEST_F(ControllerTest, TheSafetyNetCompletesWithWhatWasHeard) {
    voice::VoiceController& vc = make();
    vc.start(kFirstGen);
    speech.result("press enter", false);
    vc.release();
    advance(3499);
    EXPECT_EQ(vc.phase(), Phase::finishing);
    const std::size_t before = sim.effects.size();
    advance(1);
    EXPECT_EQ(vc.phase(), Phase::idle);
    EXPECT_EQ(effects(before), (std::vector<std::string>{"key down 36 flags=0x0", "key up 36 flags=0x0"}));
    EXPECT_EQ(indicator.last(), "show \"Enter\" command");
    // The cancelled task's error arrives afterwards and changes nothing.
    queue.drain();
    EXPECT_EQ(vc.phase(), Phase::idle);
}

// An error while listening is ignored. After release, the error completes with the partial "copy
// that", which runs the Copy command.
TEST_F(ControllerTest, RecognitionErrorsCompleteOnlyWhileFinishing) {
    voice::VoiceController& vc = make();
    vc.start(kFirstGen);
    speech.result("copy that", false);
    speech.error();
    EXPECT_EQ(vc.phase(), Phase::listening);
    vc.release();
    speech.error();
    EXPECT_EQ(vc.phase(), Phase::idle);
    EXPECT_EQ(indicator.last(), "show \"Copy\" command");
    EXPECT_FALSE(vc.completionPending());
    // Completing or releasing again does nothing.
    const std::size_t before = sim.effects.size();
    // With nothing pending, complete and release are no-ops, even across 4000 ms of timers.
    vc.complete();
    vc.release();
    advance(4000);
    EXPECT_EQ(sim.effects.size(), before);
}

TEST_F(ControllerTest, NothingHeardHidesTheIndicatorAndKeepsTheLastResult) {
    voice::VoiceController& vc = make();
    vc.start(kFirstGen);
    // This first session completes at once, so the second start below begins from idle.
    speech.result("earlier", true);
    ASSERT_EQ(vc.lastResult(), QStringLiteral("earlier"));
    vc.start(kFirstGen);
    vc.release();
    advance(300);
    // A whitespace-only final result counts as nothing heard. It hides faster (0.2 instead of 0.6)
    // and leaves the previous lastResult in place.
    speech.result(" \n ", true);
    EXPECT_EQ(vc.phase(), Phase::idle);
    EXPECT_EQ(indicator.last(), "hide 0.2");
    EXPECT_EQ(vc.lastResult(), QStringLiteral("earlier"));
}

TEST_F(ControllerTest, ANewSessionWhileFinishing) {
    voice::VoiceController& vc = make();
    vc.start(kFirstGen);
    speech.result("first words", false);
    vc.release();
    // 100 ms is before the 300 ms tail, so the first session is still finishing when the next
    // start comes.
    advance(100);
    FakeTask::State& first = speech.task();

    // Pressed again before the tail ran: the pending completion and the old task are cancelled,
    // and the old tail does not end the new session's audio.
    vc.start(kFirstGen);
    EXPECT_TRUE(first.cancelled);
    EXPECT_EQ(vc.phase(), Phase::listening);
    EXPECT_EQ(vc.textUtf8(), "");
    queue.drain();  // the old task's error: the new session is listening, so it is ignored
    EXPECT_EQ(vc.phase(), Phase::listening);
    // 5000 ms covers both the old 300 ms tail and the 3500 ms safety net, and neither may touch
    // the new session.
    advance(5000);
    EXPECT_EQ(vc.phase(), Phase::listening);
    EXPECT_TRUE(vc.micRunning());
    EXPECT_FALSE(speech.request().ended);
    EXPECT_TRUE(sim.effects.empty());

    // A start that is refused while finishing: the old task's error completes the old session.
    speech.result("second words", false);
    vc.release();
    mic.status = MicAuth::denied;
    vc.refreshAuth();
    // The refused start shows the microphone text but leaves the finishing session alone, unlike
    // the accepted start above, which cancelled it.
    vc.start(kFirstGen);
    EXPECT_EQ(indicator.last(), "show \"Voice setup: allow the microphone\" exclamationmark");
    EXPECT_EQ(vc.phase(), Phase::finishing);
    queue.drain();
    EXPECT_EQ(vc.phase(), Phase::idle);
    // effects() with no argument holds everything since the test began. The first session's "first
    // words" were never typed.
    EXPECT_EQ(effects(), std::vector<std::string>{"type second words "});
}

TEST_F(ControllerTest, StepsRunInOrderWithMessagesJoined) {
    voice::VoiceController& vc = make();
    auto say = [&](const std::string& text) {
        vc.start(kFirstGen);
        speech.result(text, true);
    };
    say("hello");
    EXPECT_EQ(vc.lastTyped(), "hello ");
    std::size_t before = sim.effects.size();
    // "scratch that" removes the last typed text "hello " with six Delete presses (key 51), each
    // down and up. The indicator quotes the removed words without the space.
    say("scratch that");
    const auto deletes = effects(before);
    ASSERT_EQ(deletes.size(), 12u);  // six characters, down and up
    EXPECT_EQ(deletes.front(), "key down 51 flags=0x0");
    EXPECT_EQ(indicator.last(), "show \"Deleted \u201Chello\u201D\" command");
    // Once deleted, the same text is not offered again, so a second delete finds nothing.
    say("delete that");
    EXPECT_EQ(indicator.last(), "show \"Nothing to delete\" command");

    before = sim.effects.size();
    // "new paragraph" becomes two Enter presses between the text pieces. The text before the
    // command is typed without a trailing space, and only the last piece gets one, which is all
    // lastTyped keeps.
    say("Dear John, new paragraph thanks");
    EXPECT_EQ(effects(before), (std::vector<std::string>{"type Dear John", "key down 36 flags=0x0",
                                                           "key up 36 flags=0x0", "key down 36 flags=0x0",
                                                           "key up 36 flags=0x0", "type thanks "}));
    EXPECT_EQ(indicator.last(), "show \"New Paragraph\" command");
    EXPECT_EQ(vc.lastTyped(), "thanks ");
}

TEST_F(ControllerTest, TheDebugLineIsWrittenWhenPadlarkDebugIsSetEvenEmpty) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    voice::VoiceControllerServices s = services();
    s.debugOut = out;
    controller = std::make_unique<voice::VoiceController>(s);
    ::setenv("PADLARK_DEBUG", "", 1);
    controller->start(kFirstGen);
    // The logged text has the surrounding spaces trimmed and shows how it was split into text and
    // an action.
    speech.result("  hello press enter ", true);
    ::unsetenv("PADLARK_DEBUG");
    // With the variable unset, this session writes nothing, so the file must hold exactly the one
    // line.
    controller->start(kFirstGen);
    speech.result("quiet", true);
    std::rewind(out);
    // The buffer is zeroed and reads one byte less than its size, and only the n bytes read are
    // compared.
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buf, n),
              "voice heard: \"hello press enter\" commands=true -> TEXT(hello) ACTION(key:36 Enter)\n");
}

}  // namespace
}  // namespace padlark::testing
