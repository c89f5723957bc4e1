// The daemon as its own process: the real executable check over SO_PEERCRED, a capture replayed
// as the packet source, and SIGTERM ending it with status 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/private_logind.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voicehelper/btsnoop_reader.h"
#include "voicehelper/frame_stream.h"

extern char** environ;

namespace padlark::voicehelper {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::fork_with_logind;
using testing::LogindFiles;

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
    testing::AddressDirectory remotes;
    FrameStream stream(&remotes);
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

TEST(DaemonProcess, ServesTheSeatUserOnlyAndStopsOnSigterm) {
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

    // This test's user is taken to be at the seat.
    const pid_t daemon = spawn({VOICEHELPER_TEST_DAEMON, "--socket", sock, "--state", dir + "/state",
                                "--capture", capture, "--trace-log", dir + "/trace.log", "--trace-off"},
                               "/dev/null", dir + "/stderr");
    ASSERT_GT(daemon, 0);
    const std::string listening = "padlark voice helper listening on " + sock + "\n";
    ASSERT_TRUE(wait_until([&] { return slurp(dir + "/stderr") == listening; }));

    // The seat's user gets exactly the capture's frames.
    int status = 0;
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
    // The capture's second device sends voice-shaped notifications: dropped, and said so once.
    std::string text = slurp(dir + "/stderr");
    const std::size_t dropped = text.find("dropped ");
    ASSERT_NE(dropped, std::string::npos) << text;
    EXPECT_NE(text.find(" received packets that were not the remote's voice\n", dropped), std::string::npos);
    text.erase(dropped, text.find('\n', dropped) + 1 - dropped);
    EXPECT_EQ(text, listening +
                                          "Padlark connected, starting trace\n"
                                          "Bluetooth HCI trace switched on\n"
                                          "Bluetooth HCI trace switched back off\n");
    EXPECT_EQ(slurp(dir + "/trace.log"), "probe\non\nnudge\noff\nnudge\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/state/hci-trace-enabled-by-padlark"));
    ::close(fd);
    std::filesystem::remove_all(dir);
}

// A helper process with a one-second tone capture, in a temporary directory that other users can
// reach; stopped and cleaned up at the end.
class HelperProcess : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/padlark-helperproc-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        sock = dir + "/voice.sock";
        capture = dir + "/tone.btsnoop";
        std::vector<float> tone(16000);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(2 * M_PI * 440 * i / 16000.0);
        testing::VoiceCapture made;
        std::string error;
        ASSERT_TRUE(testing::make_voice_capture(tone, {}, &made, &error)) << error;
        ASSERT_TRUE(testing::save_file(capture, made.btsnoop));
        expected = frames_for(capture);
    }
    void TearDown() override {
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {VOICEHELPER_TEST_DAEMON, "--socket", sock, "--state", dir + "/state",
                                         "--capture", capture, "--trace-log", dir + "/trace.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        daemon = spawn(args, "/dev/null", dir + "/stderr");
        ASSERT_GT(daemon, 0);
        ASSERT_TRUE(wait_until([&] { return slurp(dir + "/stderr").find("listening on") != std::string::npos; }));
    }
    std::string log() { return slurp(dir + "/stderr"); }

    std::string dir, sock, capture;
    Bytes expected;
    pid_t daemon = -1;
};

// Open descriptors and resident memory of a process, from /proc.
struct Usage {
    long fds = 0;
    long rss_kib = 0;
};
Usage usage_of(pid_t pid) {
    Usage u;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++u.fds;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) u.rss_kib = std::stol(line.substr(6));
    return u;
}

int count_of(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
}

// Soak: a thousand sessions, each a connect, the whole capture read, and a hang-up. The helper
// ends up with the descriptors it started with and no more memory than a little allocator slack.
TEST_F(HelperProcess, AThousandSessionsLeaveNoDescriptorsOrMemoryBehind) {
    // In the sanitizer build freed memory sits in a quarantine on purpose; without one the
    // helper's memory shows what it keeps. (Other builds ignore the variable.)
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    start();
    if (asan) ::setenv("ASAN_OPTIONS", asan, 1);
    else ::unsetenv("ASAN_OPTIONS");
    auto session = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return false;
        }
        std::size_t got = 0;
        std::uint8_t buf[4096];
        while (got < expected.size()) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return got == expected.size();
    };
    const std::string ended = "Padlark disconnected, trace stopped\n";
    auto idle_after = [&](int sessions) {
        return wait_until([&] { return count_of(log(), ended) >= sessions; }, 20000ms);
    };
    constexpr int kWarmUp = 20, kCycles = 1000;
    for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(session()) << i;
    ASSERT_TRUE(idle_after(kWarmUp));
    const Usage before = usage_of(daemon);
    int served = 0;
    for (int i = 0; i < kCycles; ++i) served += session() ? 1 : 0;
    EXPECT_EQ(served, kCycles);
    ASSERT_TRUE(idle_after(kWarmUp + kCycles));
    const Usage after = usage_of(daemon);
    std::printf("soak: %d sessions; descriptors %ld -> %ld; resident memory %ld KiB -> %ld KiB\n", kCycles,
                before.fds, after.fds, before.rss_kib, after.rss_kib);
    RecordProperty("descriptors_before", static_cast<int>(before.fds));
    RecordProperty("descriptors_after", static_cast<int>(after.fds));
    RecordProperty("rss_kib_before", static_cast<int>(before.rss_kib));
    RecordProperty("rss_kib_after", static_cast<int>(after.rss_kib));
    EXPECT_EQ(after.fds, before.fds);
    EXPECT_LE(after.rss_kib - before.rss_kib, 512);  // no growth beyond allocator slack
    EXPECT_EQ(count_of(log(), "refused"), 0);
}

// A package upgrade replaces the program file while Padlark runs: the running Padlark, whose
// /proc entry now names the installed path "(deleted)", still gets its voice.
TEST_F(HelperProcess, APadlarkWhoseProgramWasReplacedByAnUpgradeKeepsItsVoice) {
    const std::string app = dir + "/padlark";
    std::filesystem::copy_file(VOICEHELPER_TEST_DAEMON, app);
    start();
    const pid_t client = spawn({app, "--connect", sock, "--wait-for", dir + "/go"}, dir + "/client.out", "/dev/null");
    ASSERT_GT(client, 0);
    // The upgrade: a new file renamed over the old one, as dpkg installs it.
    std::filesystem::copy_file(VOICEHELPER_TEST_DAEMON, app + ".dpkg-new");
    std::filesystem::rename(app + ".dpkg-new", app);
    { std::ofstream(dir + "/go"); }
    ASSERT_TRUE(wait_until([&] { return log().find("Padlark connected") != std::string::npos ||
                                        log().find("refused") != std::string::npos; }));
    std::this_thread::sleep_for(500ms);  // the capture replays at once; let it through
    EXPECT_EQ(log().find("refused"), std::string::npos) << log();
    // The capture's frames, then the client is ended by SIGTERM of the helper.
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
    daemon = -1;
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    EXPECT_EQ(slurp(dir + "/client.out"), std::to_string(expected.size()) + "\n");
}

// Connect, keep the connection in a child, and exec another program: what counts is the user, so
// another user is refused because that user is not at a seat; the seat's own user is served
// whatever it runs (that user can read the microphone anyway).
TEST_F(HelperProcess, TheExecTrickIsRefusedForAUserWhoIsNotAtASeat) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the trick as another user";
    start({"--seat-uid", "0"});
    struct Case {
        uid_t uid;
        bool served;
    } cases[] = {{65534, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        int result[2];
        ASSERT_EQ(::pipe(result), 0);
        ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
        const pid_t trick = ::fork();
        if (trick == 0) {
            if (::setgid(c.uid == 0 ? 0 : 65534) != 0 || ::setuid(c.uid) != 0) ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
            if (::fork() == 0) {
                // The child keeps the connection and reports how many bytes it got.
                long total = 0;
                char buf[512];
                for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += n;
                [[maybe_unused]] ssize_t w = ::write(result[1], &total, sizeof total);
                ::_exit(0);
            }
            ::close(result[1]);
            ::execl("/usr/bin/sleep", "sleep", "2", static_cast<char*>(nullptr));
            ::_exit(5);
        }
        ::close(result[1]);
        // The helper looks at the peer only after the exec, as in the trick at its best.
        const std::string exe = "/proc/" + std::to_string(trick) + "/exe";
        ASSERT_TRUE(wait_until([&] {
            std::error_code ec;
            return std::filesystem::read_symlink(exe, ec) == "/usr/bin/sleep";
        }));
        ::kill(daemon, SIGCONT);
        long total = -1;
        // The helper ends a refused connection at once, a served one at its SIGTERM below.
        pollfd p{result[0], POLLIN, 0};
        if (!c.served) {
            ASSERT_EQ(::poll(&p, 1, 10000), 1);
        } else {
            ASSERT_TRUE(wait_until([&] { return log().find("Padlark connected") != std::string::npos; }));
            std::this_thread::sleep_for(1500ms);  // let the capture's frames through
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
            daemon = -1;
        }
        ASSERT_EQ(::read(result[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
        ::close(result[0]);
        ::waitpid(trick, nullptr, 0);
        if (c.served) {
            EXPECT_EQ(total, static_cast<long>(expected.size()));
        } else {
            EXPECT_EQ(total, 0);
            EXPECT_NE(log().find("refused a connection from uid 65534, which has no active session on a seat\n"),
                      std::string::npos) << log();
        }
    }
}


// Starts the test daemon asking sd-login, in a private mount namespace where `run_systemd` is
// mounted on /run/systemd.
pid_t spawn_with_logind(const std::string& run_systemd, std::vector<std::string> args, const std::string& err) {
    return fork_with_logind(run_systemd, [&]() -> int {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 2) < 0) return 121;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        return 122;
    });
}

// A client running as uid that reads until it has `want` bytes or the helper closes the
// connection, then writes the count it read to `report` and exits.
pid_t client_as(uid_t uid, const std::string& sock, std::size_t want, int report) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setgid(65534) != 0 || ::setuid(uid) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    long total = 0;
    char buf[512];
    for (ssize_t n; static_cast<std::size_t>(total) < want && (n = ::read(fd, buf, sizeof buf)) > 0;) total += n;
    [[maybe_unused]] ssize_t w = ::write(report, &total, sizeof total);
    ::_exit(0);
}

// The byte count a client reported, or -1 when none came within limit.
long report_of(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    long total = -1;
    if (::poll(&p, 1, static_cast<int>(limit.count())) == 1 && ::read(fd, &total, sizeof total) != sizeof total)
        total = -1;
    return total;
}

// A fast user switch on seat0, with logind's state in a private /run: the user who was served
// loses the stream within a second, and the user now at the seat is served at once. A greeter's
// session at the seat never counts.
TEST_F(HelperProcess, AUserSwitchHandsTheStreamToTheUserNowAtTheSeat) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace and other users";
    constexpr uid_t kFirst = 65534, kSecond = 65533, kGreeter = 65532;
    LogindFiles logind(dir + "/run-systemd");
    logind.session("c1", kFirst, "user", true);
    logind.user(kFirst, "c1", true);
    logind.session("c2", kSecond, "user", false);
    logind.user(kSecond, "c2", false);
    logind.session("c3", kGreeter, "greeter", true);
    logind.user(kGreeter, "c3", true);
    logind.seat("c1");
    daemon = spawn_with_logind(logind.root(),
                               {VOICEHELPER_TEST_DAEMON, "--socket", sock, "--state", dir + "/state", "--capture",
                                capture, "--trace-log", dir + "/trace.log", "--logind"},
                               dir + "/stderr");
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(wait_until([&] { return log().find("listening on") != std::string::npos; })) << log();

    int pipes[3][2];
    for (auto& p : pipes) ASSERT_EQ(::pipe(p), 0);
    // The greeter is turned away at once.
    const pid_t greeter = client_as(kGreeter, sock, expected.size(), pipes[2][1]);
    EXPECT_EQ(report_of(pipes[2][0], 5000ms), 0);
    EXPECT_NE(log().find("refused a connection from uid 65532, which has no active session on a seat\n"),
              std::string::npos) << log();

    // The first user gets the capture and then waits for more.
    const pid_t first = client_as(kFirst, sock, expected.size() + 1, pipes[0][1]);
    ASSERT_TRUE(wait_until([&] { return log().find("Padlark connected") != std::string::npos; })) << log();
    std::this_thread::sleep_for(300ms);  // the capture replays at once; let it through

    // The switch, in the order logind writes it.
    const auto switched = std::chrono::steady_clock::now();
    logind.session("c1", kFirst, "user", false);
    logind.user(kFirst, "c1", false);
    logind.session("c2", kSecond, "user", true);
    logind.user(kSecond, "c2", true);
    logind.seat("c2");
    EXPECT_EQ(report_of(pipes[0][0], 5000ms), static_cast<long>(expected.size())) << log();
    const auto ended = std::chrono::steady_clock::now() - switched;
    EXPECT_LE(ended, 1000ms);
    EXPECT_NE(log().find("uid 65534 is no longer at the seat, ending its stream\n"), std::string::npos) << log();

    // The second user is served at once, with the whole capture.
    const pid_t second = client_as(kSecond, sock, expected.size(), pipes[1][1]);
    EXPECT_EQ(report_of(pipes[1][0], 5000ms), static_cast<long>(expected.size())) << log();
    for (pid_t p : {greeter, first, second}) ::waitpid(p, nullptr, 0);
    for (auto& p : pipes) ::close(p[0]), ::close(p[1]);
}

}  // namespace
}  // namespace padlark::voicehelper
