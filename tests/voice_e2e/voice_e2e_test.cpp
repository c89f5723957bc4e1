// Holding the voice button with real components: speech made with espeak-ng reaches pocketsphinx
// through a real PulseAudio server, or through the helper daemon's socket from a remote's voice
// capture; the recognised steps are carried out on the simulated desktop.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/sim/sim_platform.h"
#include "tests/support/voice_controller_fakes.h"
#include "tests/voice_e2e/e2e_fixture.h"
#include "tests/voice_e2e/speech_fixture.h"
#include "tests/support/test_main_queue.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pulse/pulse_microphone.h"
#include "voice/controller/voice_controller.h"
#include "voice_commands/command_store.h"

// Declared here so posix_spawn hands the helper daemon this test process's own environment.
extern char** environ;

namespace padlark::testing {
namespace {

using namespace std::chrono_literals;
using Phase = voice::VoiceController::Phase;

// Given to the controller as its unlock hook; it ignores its argument and returns 1 on every call.
int noUnlock(int) { return 1; }

// Each test gets a real pocketsphinx speech service, the simulated platform and a fresh settings
// directory. The controller is built by each test, because the microphone and socket path differ
// from test to test.
class VoiceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Points user-scope native QSettings at the temporary directory, so the preferences
        // factory and the per-remote settings the helper test writes both use a store that is
        // discarded after the test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        // Installs the simulated platform so the steps the controller carries out are recorded in
        // sim; effects() reads them back.
        sim.install();
        commands = std::make_unique<voice_commands::CommandStore>();
        // Built on the test queue, so its results come back through the queue that pump() and
        // releaseAndWait() drain.
        speech = std::make_unique<voice::PocketsphinxSpeechService>(queue);
    }
    void TearDown() override {
        // The controller goes first, then the queue is drained, so work posted while it is torn
        // down still runs while the other fixture members exist.
        controller.reset();
        queue.drain();
    }

    // Wires the fixture-owned pieces into one services bundle; only the microphone and the helper
    // socket path vary between tests.
    voice::VoiceControllerServices services(voice::Microphone* mic, const std::string& socketPath) {
        voice::VoiceControllerServices s;
        s.speech = speech.get();
        s.microphone = mic;
        s.helper = &helper;
        s.indicator = &indicator;
        s.commands = commands.get();
        s.queue = &queue;
        // A new QSettings is built on each call, with fixed organisation and application names, so
        // the controller reads the same store that SpeechFromTheRemoteThroughTheHelper fills
        // before it builds the controller.
        s.preferences = [] {
            return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("quillmere"), QStringLiteral("padlark"));
        };
        s.unlockVoice = noUnlock;
        s.socketPath = socketPath;
        return s;
    }

    // Runs what other threads post for `span` of real time.
    void pump(std::chrono::milliseconds span) {
        // Measured on the real clock, because audio and recognition run on other threads; each
        // wait_and_drain call blocks for at most 50 ms.
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) queue.wait_and_drain(50);
    }

    // Lets go of the button, runs the release tail on the virtual clock and waits (real time) for
    // the recogniser's final result.
    void releaseAndWait(int tailMs) {
        // Release first, then move the virtual clock by the tail so timers scheduled on release
        // can fire.
        controller->release();
        queue.advance(tailMs);
        // The recogniser finishes on its own thread, so this waits up to 120 s of real time. It
        // stops early once the phase is idle; on a timeout the callers' phase checks fail.
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (controller->phase() != Phase::idle && std::chrono::steady_clock::now() < until)
            queue.wait_and_drain(100);
    }

    std::vector<std::string> effects() const {
        std::vector<std::string> lines = sim.lines();
        // Drops everything up to and including the first space of each line. If a line has no
        // space, find gives npos, npos + 1 wraps to 0, and the whole line is kept.
        for (std::string& l : lines) l = l.substr(l.find(' ') + 1);
        return lines;
    }

    // Pads the speech with silence at 16 kHz: 4800 zero samples (0.3 s) before it and 8000 (0.5 s)
    // after it. For example, 16000 samples of speech become 28800.
    static std::vector<float> withSilence(const std::vector<float>& speechPcm) {
        std::vector<float> out(16000 * 3 / 10, 0.0f);
        out.insert(out.end(), speechPcm.begin(), speechPcm.end());
        out.insert(out.end(), 16000 / 2, 0.0f);
        return out;
    }

    QTemporaryDir dir_;
    platform::sim::SimPlatform sim;
    TestMainQueue queue;
    FakeHelper helper;
    RecordingIndicator indicator;
    std::unique_ptr<voice_commands::CommandStore> commands;
    std::unique_ptr<voice::PocketsphinxSpeechService> speech;
    std::unique_ptr<voice::VoiceController> controller;
};

// The microphone as a user has it: a sound server's source at its own rate, recorded by
// Padlark's microphone code and brought to 16 kHz by the recogniser's low-pass filter.
TEST_F(VoiceEndToEnd, SpeechThroughAPulseAudioServer) {
    // Skipped rather than failed on machines without the sound server.
    if (findProgram("pulseaudio").empty()) GTEST_SKIP() << "pulseaudio is not installed";
    std::string error;
    std::vector<float> said;
    ASSERT_TRUE(speak("press enter", "en-us+klatt", &said, &error)) << error;
    // Each rate gets its own private server, microphone and controller. Effects are cleared first
    // so each pass checks only its own key events.
    for (const int rate : {16000, 44100, 48000}) {
        SCOPED_TRACE(::testing::Message() << "source at " << rate << " Hz");
        sim.effects.clear();
        PrivatePulseServer server;
        ASSERT_TRUE(server.start(&error, rate)) << error;

        voice::PulseMicrophone mic(queue, server.server());
        EXPECT_EQ(mic.authorizationStatus(), voice::MicAuth::authorized);
        // No helper is started in this test, so the controller gets a socket path in the temporary
        // directory that no daemon serves.
        controller = std::make_unique<voice::VoiceController>(services(&mic, dir_.path().toStdString() + "/none.sock"));
        ASSERT_EQ(controller->micAuth(), voice::MicAuth::authorized);

        controller->button(614, true);
        ASSERT_EQ(controller->phase(), Phase::listening) << indicator.last();
        ASSERT_TRUE(controller->micRunning());

        // Audio at other rates is resampled to the source's rate, so the recogniser has to bring
        // it back down to 16 kHz.
        const std::vector<float> played = rate == 16000 ? withSilence(said) : resample(withSilence(said), 16000, rate);
        std::thread player([&] { server.play(played); });
        // said.size() / 16 is the speech length in ms at 16 samples per ms, plus 1.5 s of margin.
        // For example, 24000 samples give 1500 + 1500 = 3000 ms. The player thread plays while
        // this pumps.
        pump(std::chrono::milliseconds(static_cast<int>(said.size() / 16) + 1500));
        // Joined before the release so that all of the audio has been played into the server.
        player.join();
        releaseAndWait(300);

        EXPECT_EQ(controller->phase(), Phase::idle);
        EXPECT_FALSE(controller->micRunning());
        EXPECT_EQ(controller->lastResult(), QStringLiteral("press enter"));
        EXPECT_EQ(effects(), (std::vector<std::string>{"key down 36 flags=0x0", "key up 36 flags=0x0"}));
        EXPECT_EQ(indicator.last(), "show \"Enter\" command");
        EXPECT_EQ(mic.droppedBuffers(), 0);
        // Reset and drained inside the loop, before the server and the microphone go out of scope
        // at the end of the pass.
        controller.reset();
        queue.drain();
    }
}

TEST_F(VoiceEndToEnd, NoSoundServerMeansNoMicrophone) {
    struct Sink final : voice::MicrophoneSink {
        void onMicrophoneAudio(voice::PcmView, float) override {}
    } sink;
    // A unix address under the temporary directory where no server was started.
    voice::PulseMicrophone nowhere(queue, "unix:" + dir_.path().toStdString() + "/no-server");
    EXPECT_EQ(nowhere.authorizationStatus(), voice::MicAuth::restricted);
    std::string error;
    // Starting must fail and give a reason as well as the restricted status.
    EXPECT_FALSE(nowhere.start(sink, &error));
    EXPECT_FALSE(error.empty());

    // The controller says so when the button is held.
    controller = std::make_unique<voice::VoiceController>(services(&nowhere, dir_.path().toStdString() + "/x.sock"));
    controller->button(614, true);
    EXPECT_EQ(indicator.last(), "show \"Voice setup: allow the microphone\" exclamationmark");
}

// The helper daemon (the test build: a capture replayed as the remote's traffic) serving this
// process over its socket.
class HelperDaemon {
public:
    // Spawns the test daemon with its socket, state directory, capture and trace log under dir. It
    // then polls for the socket file 250 times at 20 ms, about 5 s in all.
    bool start(const std::string& dir, const std::string& capture, std::string* error) {
        socket_ = dir + "/voice.sock";
        std::filesystem::create_directories(dir + "/state");
        std::vector<std::string> args = {VOICEHELPER_TEST_DAEMON, "--socket", socket_,     "--state",
                                         dir + "/state",          "--capture", capture,     "--trace-log",
                                         dir + "/trace.log"};
        std::vector<char*> argv;
        // argv points into the strings owned by args, which must stay alive until posix_spawn
        // returns.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn, not posix_spawnp: argv[0] is used as given and is not looked up in PATH.
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            // Reset so the destructor does not signal a process that was never started.
            pid_ = -1;
            *error = "cannot start the helper";
            return false;
        }
        for (int i = 0; i < 250; ++i) {
            if (std::filesystem::exists(socket_)) return true;
            std::this_thread::sleep_for(20ms);
        }
        *error = "the helper's socket did not appear";
        return false;
    }
    // Stops the daemon with SIGTERM and reaps it. A daemon whose socket never appeared still has a
    // pid, so it is stopped here too.
    ~HelperDaemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& socket() const { return socket_; }

private:
    pid_t pid_ = -1;
    std::string socket_;
};

// The spoken phrase is turned into a btsnoop capture, saved, and replayed by the daemon as the
// remote's voice traffic.
TEST_F(VoiceEndToEnd, SpeechFromTheRemoteThroughTheHelper) {
    std::vector<float> said;
    std::string error;
    ASSERT_TRUE(speak("select all", "en-us", &said, &error)) << error;
    VoiceCapture capture;
    ASSERT_TRUE(make_voice_capture(withSilence(said), VoiceCaptureOptions{}, &capture, &error)) << error;
    const std::string dir = dir_.path().toStdString();
    ASSERT_TRUE(save_file(dir + "/speech.btsnoop", capture.btsnoop));
    HelperDaemon daemon;
    ASSERT_TRUE(daemon.start(dir, dir + "/speech.btsnoop", &error)) << error;

    {
        // Settings for remote 788 are saved before the controller exists, so holding 788's button
        // takes its audio from the helper rather than from the microphone.
        voice::VoiceRemoteSettings remote;
        remote.source = "remote";
        auto prefs = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("quillmere"), QStringLiteral("padlark"));
        voice::PerRemoteVoiceSettings all = voice::loadPerRemote(*prefs);
        all[788] = remote;
        ASSERT_TRUE(voice::savePerRemote(*prefs, all));
    }
    FakeMicrophone unusedMic;
    controller = std::make_unique<voice::VoiceController>(services(&unusedMic, daemon.socket()));
    // Holding the button connects to the helper, whose session replays the capture: audio that
    // arrived before a session would be dropped.
    controller->button(788, true);
    ASSERT_TRUE(controller->connected());
    ASSERT_EQ(controller->phase(), Phase::listening) << indicator.last();
    // Same sizing as the sound-server test, with 2 s of margin for the replay over the socket.
    pump(std::chrono::milliseconds(static_cast<int>(said.size() / 16) + 2000));
    float loudest = 0;
    for (float l : controller->levels()) loudest = std::max(loudest, l);
    releaseAndWait(500);

    // Zero starts shows the audio came through the helper and not through the microphone.
    EXPECT_EQ(unusedMic.starts, 0);
    EXPECT_EQ(controller->droppedHelperAudio(), 0);
    EXPECT_EQ(controller->phase(), Phase::idle);
    const voice::RecognitionStats stats = speech->lastStats();
    // On a mismatch, the recogniser's own dictation and hint are printed to show what it heard.
    EXPECT_EQ(controller->lastResult(), QStringLiteral("select all"))
        << "dictation \"" << stats.dictation << "\", hint \"" << stats.hint << "\"";
    EXPECT_EQ(effects(), (std::vector<std::string>{"key down 0 flags=0x100000", "key up 0 flags=0x100000"}));
    EXPECT_EQ(indicator.last(), "show \"Select All\" command");
}

}  // namespace
}  // namespace padlark::testing
