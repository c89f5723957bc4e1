// The daemon as its own process: the real executable check over SO_PEERCRED, a capture replayed
// as the packet source, and SIGTERM ending it with status 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voicehelper/btsnoop_reader.h"
#include "voicehelper/frame_stream.h"

extern char** environ;

namespace padlark::voicehelper {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The frames the helper should send for a capture, made by the same handler writing to a pipe.
Bytes frames_for(const std::string& capture) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    ::fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
    FrameStream stream;
    stream.begin_session(p[1]);
    BtsnoopReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(capture, &error)) << error;
    EXPECT_TRUE(reader.replay(stream, &error)) << error;
    ::close(p[1]);
    Bytes out;
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    ::close(p[0]);
    return out;
}

TEST(DaemonProcess, ServesTheInstalledProgramOnlyAndStopsOnSigterm) {
    char tmpl[] = "/tmp/padlark-helperproc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string sock = dir + "/voice.sock";
    const std::string capture = dir + "/tone.btsnoop";

    std::vector<float> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(2 * M_PI * 440 * i / 16000.0);
    testing::VoiceCapture made;
    std::string error;
    ASSERT_TRUE(testing::make_voice_capture(tone, {}, &made, &error)) << error;
    ASSERT_TRUE(testing::save_file(capture, made.btsnoop));
    const Bytes expected = frames_for(capture);
    ASSERT_GT(expected.size(), 50u * 8);

    // Only this test program may connect.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const pid_t daemon = spawn({VOICEHELPER_TEST_DAEMON, "--socket", sock, "--state", dir + "/state",
                                "--allow", self, "--capture", capture, "--trace-log",
                                dir + "/trace.log", "--trace-off"},
                               "/dev/null", dir + "/stderr");
    ASSERT_GT(daemon, 0);
    const std::string listening = "padlark voice helper listening on " + sock + "\n";
    ASSERT_TRUE(wait_until([&] { return slurp(dir + "/stderr") == listening; }));

    // Another program is refused and closed.
    const pid_t other = spawn({VOICEHELPER_TEST_DAEMON, "--connect", sock}, dir + "/other.out", "/dev/null");
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(slurp(dir + "/other.out"), "0\n");
    EXPECT_TRUE(wait_until([&] {
        return slurp(dir + "/stderr") ==
               listening + "refused a connection that isn't the signed Padlark app\n";
    }));

    // This program gets exactly the capture's frames.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Bytes got;
    std::uint8_t buf[4096];
    while (got.size() < expected.size()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, expected);

    // SIGTERM: tracing, which this helper switched on, goes off again, and the exit status is 0.
    ASSERT_TRUE(std::filesystem::exists(dir + "/state/hci-trace-enabled-by-padlark"));
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    ASSERT_EQ(::waitpid(daemon, &status, 0), daemon);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(dir + "/stderr"), listening +
                                          "refused a connection that isn't the signed Padlark app\n"
                                          "Padlark connected, starting trace\n"
                                          "Bluetooth HCI trace switched on\n"
                                          "Bluetooth HCI trace switched back off\n");
    EXPECT_EQ(slurp(dir + "/trace.log"), "probe\non\nnudge\noff\nnudge\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/state/hci-trace-enabled-by-padlark"));
    ::close(fd);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace padlark::voicehelper
