// A voice controller on the simulated platform with scripted services, preferences in a
// temporary folder and a main queue whose timers run on a virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/sim/sim_platform.h"
#include "tests/support/voice_controller_fakes.h"
#include "tests/support/test_main_queue.h"
#include "voice/controller/voice_controller.h"
#include "voice_commands/command_store.h"

namespace padlark::testing {

class ControllerTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Every QSettings made from here on (the controller's, the command store's) lives here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        sim.install();
        unlockAnswers.clear();
        unlockCalls.clear();
        commands = std::make_unique<voice_commands::CommandStore>();
    }
    void TearDown() override {
        controller.reset();
        queue.drain();
    }

    std::unique_ptr<QSettings> prefs() {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillmere"),
                                           QStringLiteral("padlark"));
    }

    voice::VoiceControllerServices services() {
        voice::VoiceControllerServices s;
        s.speech = &speech;
        s.microphone = &mic;
        s.helper = &helper;
        s.indicator = &indicator;
        s.commands = commands.get();
        s.queue = &queue;
        s.preferences = [this] { return prefs(); };
        s.unlockVoice = unlockVoice;
        s.socketPath = (dir_.path() + QStringLiteral("/voice.sock")).toStdString();
        return s;
    }

    voice::VoiceController& make() {
        controller = std::make_unique<voice::VoiceController>(services());
        return *controller;
    }

    // Stores one remote's settings before the controller is made.
    void storeSettings(int pid, const voice::VoiceRemoteSettings& s) {
        voice::PerRemoteVoiceSettings all = voice::loadPerRemote(*prefs());
        all[pid] = s;
        ASSERT_TRUE(voice::savePerRemote(*prefs(), all));
    }

    void advance(double ms) { queue.advance(ms); }

    // The simulated platform's effects from index `from` on, without their times (the platform's
    // clock is not the one the controller's timers run on).
    std::vector<std::string> effects(std::size_t from = 0) const {
        std::vector<std::string> lines = sim.lines(from);
        for (std::string& l : lines) l = l.substr(l.find(' ') + 1);
        return lines;
    }

    std::string socketPath() const { return (dir_.path() + QStringLiteral("/voice.sock")).toStdString(); }

    // Unlocks answer from this table (pid -> accepted devices); every call is counted.
    static inline std::map<int, int> unlockAnswers;
    static inline std::vector<int> unlockCalls;
    static int unlockVoice(int pid) {
        unlockCalls.push_back(pid);
        const auto it = unlockAnswers.find(pid);
        return it == unlockAnswers.end() ? 1 : it->second;
    }

    QTemporaryDir dir_;
    platform::sim::SimPlatform sim;
    TestMainQueue queue;
    FakeSpeech speech{queue};
    FakeMicrophone mic;
    FakeHelper helper;
    RecordingIndicator indicator;
    std::unique_ptr<voice_commands::CommandStore> commands;
    std::unique_ptr<voice::VoiceController> controller;
};

// A helper socket that accepts connections and never sends anything.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    ~ListeningSocket() { ::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_ = -1;
};

}  // namespace padlark::testing
