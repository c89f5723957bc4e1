// The daemon over a real local socket in a temporary directory, with the verifier, the trace
// switch and the packet source replaced by fakes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/voicehelper/daemon_fakes.h"
#include "voicehelper/helper_daemon.h"

namespace padlark::voicehelper {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using Clock = std::chrono::steady_clock;

const std::string kConnected = "Padlark connected, starting trace\n";
const std::string kDisconnected = "Padlark disconnected, trace stopped\n";
const std::string kRefused = testing::kScriptedRefusal;
const std::string kSwitchedOn = "Bluetooth HCI trace switched on\n";
const std::string kSwitchedOff = "Bluetooth HCI trace switched back off\n";
const std::string kUnavailable = "Bluetooth trace service unavailable\n";

// One voice notification as a single-fragment record, and the frame it becomes.
Bytes voice_record(std::uint8_t tag) {
    Bytes opus{0xB8, tag, 1, 2, 3};
    return testing::record(testing::acl_packet(
        0x040, 2, testing::l2cap_frame(testing::att_notification(0x23, testing::voice_value(7, opus)))));
}
Bytes voice_frame(std::uint8_t tag) { return Bytes{10, 0, 7, 0, 0, 0, 5, 0xB8, tag, 1, 2, 3}; }

class Client {
public:
    explicit Client(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(); }
    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Reads exactly n bytes, or fewer when the stream ends or the timeout passes.
    Bytes read(std::size_t n, int timeout_ms = 3000) {
        Bytes out;
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out.size() < n && Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buf[256];
            ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // True when the helper has closed its end within the timeout.
    bool sees_end(int timeout_ms = 3000) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t b;
            if (::read(fd_, &b, 1) <= 0) return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/padlark-helper-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        config_.socket_path = dir_ + "/voice.sock";
        config_.marker_dir = dir_ + "/state";
        config_.marker_file = dir_ + "/state/hci-trace-enabled-by-padlark";
        config_.verifier = &verifier_;
        config_.seats = &seats_;
        config_.directory = &remotes_;
        config_.source = &source_;
        config_.log_fd = log_.fd();
    }
    void TearDown() override {
        if (running_.valid()) stop();
        std::filesystem::remove_all(dir_);
    }
    void start(bool trace_already_on = true) {
        trace_ = std::make_unique<testing::RecordingTraceSwitch>(trace_already_on);
        config_.trace = trace_.get();
        running_ = std::async(std::launch::async, [this] { return run_helper(config_); });
        ASSERT_TRUE(log_.wait_for("padlark voice helper listening on " + config_.socket_path + "\n"));
    }
    // Sends SIGTERM to the process; the daemon's handler takes it. Returns the exit status.
    int stop() {
        ::kill(::getpid(), SIGTERM);
        if (running_.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the daemon did not stop on SIGTERM";
            std::abort();
        }
        return running_.get();
    }
    bool marker() const { return std::filesystem::exists(config_.marker_file); }

    std::string dir_;
    HelperConfig config_;
    testing::ScriptedVerifier verifier_;
    FixedSeatSessions seats_{{::getuid()}};
    testing::AddressDirectory remotes_;
    testing::QueuedSource source_;
    std::unique_ptr<testing::RecordingTraceSwitch> trace_;
    testing::LogPipe log_;
    std::future<int> running_;
};

TEST_F(DaemonTest, AVerifiedClientGetsTheFramesAndHangingUpEndsTheSession) {
    start();
    struct stat st {};
    ASSERT_EQ(::stat(config_.socket_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    Client client(config_.socket_path);
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(log_.wait_for(kConnected));
    source_.deliver({voice_record(1), voice_record(2)});
    Bytes both = voice_frame(1);
    const Bytes second = voice_frame(2);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(client.read(24), both);

    client.close();
    EXPECT_TRUE(log_.wait_for(kDisconnected, 1, 1500));
    EXPECT_EQ(source_.stops(), 1);
    EXPECT_EQ(stop(), 0);
    // Tracing was already on: nothing switched, no marker, and the setting left on.
    EXPECT_EQ(trace_->calls(), std::vector<std::string>{"probe"});
    EXPECT_EQ(log_.text(), "padlark voice helper listening on " + config_.socket_path + "\n" +
                               kConnected + kDisconnected);
}

TEST_F(DaemonTest, BytesFromTheClientAreReadAndIgnored) {
    start();
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    const char junk[] = "hello helper, here are some bytes";
    ASSERT_EQ(::write(client.fd(), junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
    std::this_thread::sleep_for(100ms);
    source_.deliver({voice_record(3)});
    EXPECT_EQ(client.read(12), voice_frame(3));
    EXPECT_EQ(log_.count(kDisconnected), 0);
}

TEST_F(DaemonTest, AnUnverifiedPeerIsRefusedWhileASessionRuns) {
    start();
    Client first(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    verifier_.answer({false});
    Client intruder(config_.socket_path);
    EXPECT_TRUE(log_.wait_for(kRefused));
    EXPECT_TRUE(intruder.sees_end());

    source_.deliver({voice_record(4)});
    EXPECT_EQ(first.read(12), voice_frame(4));
    EXPECT_EQ(log_.count(kConnected), 1);
    EXPECT_EQ(log_.count(kDisconnected), 0);
}

TEST_F(DaemonTest, ANewerVerifiedClientTakesOver) {
    start(/*trace_already_on=*/false);
    Client first(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kSwitchedOn));
    Client second(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected, 2));
    EXPECT_TRUE(first.sees_end());
    ASSERT_TRUE(log_.wait_for(kSwitchedOn, 2));

    source_.deliver({voice_record(5)});
    EXPECT_EQ(second.read(12), voice_frame(5));
    // The first session ended completely (tracing off, client closed) before the second began.
    const std::string text = log_.text();
    const std::string expected = kConnected + kSwitchedOn + kSwitchedOff + kDisconnected +
                                 kConnected + kSwitchedOn;
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(trace_->calls(), (std::vector<std::string>{"probe", "on", "nudge", "off", "nudge",
                                                         "probe", "on", "nudge"}));
    EXPECT_TRUE(marker());
    EXPECT_EQ(source_.starts(), 2);
}

TEST_F(DaemonTest, AClientThatStopsReadingEndsTheSessionWithinASecond) {
    start();
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    // The helper's next write fails, but nothing becomes readable for its poll.
    ASSERT_EQ(::shutdown(client.fd(), SHUT_RD), 0);
    const auto sent = Clock::now();
    source_.deliver({voice_record(6)});
    ASSERT_TRUE(log_.wait_for(kDisconnected, 1, 2500));
    EXPECT_LT(Clock::now() - sent, 1500ms);
}

const std::string kStoppedReading = "Padlark stopped reading its voice stream, dropping it\n";

// A client that stays connected but reads nothing: its unread frames sit on the socket, and after
// a second it loses the session, once, with a line that says why.
TEST_F(DaemonTest, AClientThatNeverReadsIsDroppedWithOneLine) {
    start();
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    source_.deliver({voice_record(1), voice_record(2), voice_record(3)});
    ASSERT_TRUE(log_.wait_for(kDisconnected, 1, 5000));
    EXPECT_EQ(log_.count(kStoppedReading), 1);
    EXPECT_EQ(source_.stops(), 1);
    const std::string text = log_.text();
    EXPECT_NE(text.find(kStoppedReading + kDisconnected), std::string::npos) << text;
}

// A client that stops reading while frames keep coming fills its socket: the packet thread's
// write gives up instead of blocking, the session ends, and the next client is served.
TEST_F(DaemonTest, AFloodToAStalledClientNeitherBlocksTheHelperNorKeepsTheSession) {
    start();
    Client stalled(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    std::vector<Bytes> flood(40000, voice_record(7));  // 480 KB, more than a socket buffer holds
    source_.deliver(flood);
    ASSERT_TRUE(log_.wait_for(kDisconnected, 1, 10000));
    EXPECT_EQ(source_.stops(), 1);  // the source stopped: its thread was not stuck in a write

    Client next(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected, 2));
    source_.deliver({voice_record(8)});
    // Records still queued from the flood may come first; the newest frame arrives in order.
    Bytes got;
    const Bytes want = voice_frame(8);
    for (int i = 0; i < 50000 && (got.size() < want.size() || !std::equal(want.begin(), want.end(), got.end() - 12)); ++i) {
        Bytes more = next.read(12, 2000);
        if (more.empty()) break;
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.end() - 12));
}

// Refusals are logged at most once per interval; the rest are counted, and every one of them is
// accounted for in the log.
TEST_F(DaemonTest, RefusalsAreLoggedOncePerIntervalWithACount) {
    config_.refusal_log_ms = 2000;
    start();
    constexpr int kIntruders = 40;
    for (int i = 0; i < kIntruders; ++i) verifier_.answer({false});
    std::vector<std::unique_ptr<Client>> intruders;
    for (int i = 0; i < kIntruders; ++i) intruders.push_back(std::make_unique<Client>(config_.socket_path));
    for (auto& c : intruders) EXPECT_TRUE(c->sees_end());
    ASSERT_TRUE(log_.wait_for(" more connections since the last message\n", 1, 5000));

    const std::string text = log_.text();
    int lines = 0, counted = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at + 1);
        at = end + 1;
        unsigned more = 0;
        if (line == kRefused) ++lines;
        else if (std::sscanf(line.c_str(), "refused %u more connections", &more) == 1) counted += static_cast<int>(more);
    }
    EXPECT_EQ(lines + counted, kIntruders) << text;
    EXPECT_LT(lines, kIntruders) << text;
    // No session was started and the helper still serves.
    Client padlark(config_.socket_path);
    EXPECT_TRUE(log_.wait_for(kConnected));
}

// While one user is served, a connection from another user cannot take the stream over, even
// when it passes the peer check.
TEST_F(DaemonTest, AnotherUserCannotTakeOverTheSession) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    start();
    Client first(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));

    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        Client other(config_.socket_path);
        if (!other.ok()) ::_exit(4);
        const char got = other.sees_end() ? 'E' : 'O';  // E: the helper closed it
        [[maybe_unused]] ssize_t n = ::write(result[1], &got, 1);
        ::_exit(0);
    }
    ::close(result[1]);
    char got = 0;
    ASSERT_EQ(::read(result[0], &got, 1), 1);
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(got, 'E');
    EXPECT_TRUE(log_.wait_for("refused a connection from uid 65534 while uid 0 is being served\n"));

    source_.deliver({voice_record(9)});
    EXPECT_EQ(first.read(12), voice_frame(9));
    EXPECT_EQ(log_.count(kConnected), 1);
    EXPECT_EQ(log_.count(kDisconnected), 0);
}

// The seat is looked at again while a session runs: a user who leaves it loses the stream within
// a poll timeout, even without a change descriptor to hear it by, and is served again on return.
TEST_F(DaemonTest, AServedUserWhoLeavesTheSeatLosesTheStream) {
    config_.poll_timeout_ms = 200;
    start();
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    source_.deliver({voice_record(1)});
    EXPECT_EQ(client.read(12), voice_frame(1));

    seats_.set({});
    const auto left = Clock::now();
    EXPECT_TRUE(client.sees_end(2000));
    EXPECT_LE(Clock::now() - left, 1000ms);
    EXPECT_TRUE(log_.wait_for("uid " + std::to_string(::getuid()) + " is no longer at the seat, ending its stream\n"));
    EXPECT_TRUE(log_.wait_for(kDisconnected));

    seats_.set({::getuid()});
    Client again(config_.socket_path);
    EXPECT_TRUE(log_.wait_for(kConnected, 2));
    source_.deliver({voice_record(2)});
    EXPECT_EQ(again.read(12), voice_frame(2));
}

// What is not the remote's voice is dropped and counted; the count reaches the log at most once
// per interval, however much keeps arriving.
TEST_F(DaemonTest, DroppedPacketsAreLoggedAtMostOncePerInterval) {
    config_.poll_timeout_ms = 50;
    start();
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected));
    const Bytes other_link = testing::record(testing::acl_packet(0x041, 2, testing::l2cap_frame(
                                                 testing::att_notification(0x23, testing::voice_value(7, {0xB8, 1})))));
    source_.deliver({other_link});
    EXPECT_TRUE(log_.wait_for("dropped 1 received packets that were not the remote's voice\n"));
    source_.deliver({other_link, other_link, other_link, voice_record(3)});
    EXPECT_EQ(client.read(12), voice_frame(3));
    std::this_thread::sleep_for(300ms);  // several wake-ups of the helper
    EXPECT_EQ(log_.count("dropped "), 1);
}

TEST_F(DaemonTest, AnUnreachableServiceAbortsAndPausesTwoSeconds) {
    source_.available = false;
    start(/*trace_already_on=*/false);
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kUnavailable));
    const auto aborted = Clock::now();
    EXPECT_TRUE(client.sees_end());
    EXPECT_FALSE(marker());

    Client next(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kConnected, 2, 4000));
    EXPECT_GE(Clock::now() - aborted, 1900ms);
    EXPECT_EQ(log_.count(kDisconnected), 0);
    const std::string text = log_.text();
    EXPECT_NE(text.find(kConnected + kSwitchedOn + kUnavailable + kSwitchedOff + kConnected),
              std::string::npos)
        << text;
}

TEST_F(DaemonTest, AMarkerLeftByACrashIsRestoredBeforeListening) {
    std::filesystem::create_directories(config_.marker_dir);
    { std::ofstream(config_.marker_file); }
    start();
    EXPECT_EQ(log_.text(), kSwitchedOff + "padlark voice helper listening on " +
                               config_.socket_path + "\n");
    EXPECT_EQ(trace_->calls(), (std::vector<std::string>{"off", "nudge"}));
    EXPECT_FALSE(marker());
}

TEST_F(DaemonTest, SigtermInASessionRestoresTracingAndReturnsZero) {
    start(/*trace_already_on=*/false);
    Client client(config_.socket_path);
    ASSERT_TRUE(log_.wait_for(kSwitchedOn));
    ASSERT_TRUE(marker());
    std::this_thread::sleep_for(900ms);  // past the settling pause, into the session loop
    EXPECT_EQ(stop(), 0);
    EXPECT_FALSE(marker());
    EXPECT_TRUE(client.sees_end());
    EXPECT_EQ(trace_->calls(), (std::vector<std::string>{"probe", "on", "nudge", "off", "nudge"}));
    ASSERT_TRUE(log_.wait_for(kSwitchedOff));
    const std::string text = log_.text();
    EXPECT_EQ(text.substr(text.size() - kSwitchedOff.size()), kSwitchedOff);
    EXPECT_EQ(log_.count(kDisconnected), 0);
    EXPECT_EQ(source_.stops(), 1);
}

TEST_F(DaemonTest, ABindFailureIsReportedAndReturnsOne) {
    config_.socket_path = dir_ + "/missing/voice.sock";
    testing::RecordingTraceSwitch trace(true);
    config_.trace = &trace;
    EXPECT_EQ(run_helper(config_), 1);
    EXPECT_TRUE(log_.wait_for("socket: No such file or directory\n"));
}

}  // namespace
}  // namespace padlark::voicehelper
