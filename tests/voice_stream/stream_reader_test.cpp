// The stream reader against a real local socket: frames read and decoded on the worker,
// the end of the stream, retries on the virtual clock, and shutting down a blocked read.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/test_main_queue.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/stream/helper_service.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_reader.h"

// Declared for posix_spawn below, which passes this process's environment to the helper it starts.
extern char** environ;

namespace padlark::voice {
namespace {

using testing::Bytes;

// Stands in for the service check. `on` picks the answer, and `asked` counts the calls, so a test
// can show that the reader consults it once per connect.
class FakeService final : public HelperService {
public:
    bool enabled() override {
        ++asked;
        return on;
    }
    bool on = true;
    int asked = 0;
};

// Records every callback the reader makes. Audio arrives on the reader's worker thread, so those
// fields sit behind `mutex`, and the delivering thread's name is read from /proc to show which
// thread it was.
class Owner final : public VoiceStreamOwner {
public:
    void on_voice_audio(const float*, int frames, float level) override {
        std::lock_guard<std::mutex> lock(mutex);
        audio_frames.push_back(frames);
        levels.push_back(level);
        char comm[32] = {};
        // The kernel keeps a name for each thread in /proc/self/task/<tid>/comm. SYS_gettid gives
        // the calling thread's own id, which on a worker differs from the process id.
        std::ifstream("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm")
            .getline(comm, sizeof comm);
        thread_name = comm;
    }
    void on_voice_connected(bool c) override { connected.push_back(c); }
    // Stamps each retry with the virtual clock, so `queue` must be set before the reader can
    // schedule one; SetUp does this.
    void on_voice_retry() override { retries.push_back(queue->sim.now()); }

    testing::TestMainQueue* queue = nullptr;
    std::mutex mutex;
    std::vector<int> audio_frames;
    std::vector<float> levels;
    std::string thread_name;
    std::vector<bool> connected;
    std::vector<double> retries;  // virtual times
};

// Wraps an Opus packet as the stream carries it: a little-endian 16-bit length word counting
// everything after it, four header bytes, one size byte, then the packet. For an 80-byte packet k
// is 85, the word is 85, 0, and the frame is 87 bytes.
Bytes frame(const Bytes& opus) {
    const std::size_t k = opus.size() + 5;
    Bytes f(2 + k);
    f[0] = static_cast<std::uint8_t>(k & 0xFF);
    f[1] = static_cast<std::uint8_t>(k >> 8);
    f[2] = 1, f[3] = 2, f[4] = 3, f[5] = 4;  // voice header, not looked at
    // Only the low 8 bits of the size fit here. The length word is what lets the reader step over
    // a whole frame.
    f[6] = static_cast<std::uint8_t>(opus.size());
    std::copy(opus.begin(), opus.end(), f.begin() + 7);
    return f;
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/padlark-reader-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/voice.sock";
        owner_.queue = &queue_;
        // 1600 samples at 16 kHz is 0.1 s of a 500 Hz tone at amplitude 0.4; the test expects each
        // encoded packet to decode to 320 frames.
        std::vector<float> tone(1600);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.4f * std::sin(2 * M_PI * 500 * i / 16000.0);
        std::string error;
        ASSERT_TRUE(testing::encode_voice(tone, 32000, &packets_, &error)) << error;
    }
    void TearDown() override {
        // The reader goes first so its worker is stopped before the queue is drained. Draining
        // then runs any step the worker posted while the queue and owner still exist.
        reader_.reset();
        queue_.drain();
        if (server_ >= 0) ::close(server_);
        if (listener_ >= 0) ::close(listener_);
        std::filesystem::remove_all(dir_);
    }
    void listen() {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listener_, 2), 0);
    }
    void make_reader(bool with_decoder = true) {
        reader_ = std::make_unique<VoiceStreamReader>(
            service_, queue_, owner_, with_decoder ? OpusDecoder::create() : nullptr, path_);
    }
    // Connects the reader and accepts its connection.
    void connect() {
        reader_->connect();
        ASSERT_TRUE(reader_->connected());
        // The reader's connect() has already completed against the listener's backlog, so this
        // accept does not block.
        server_ = ::accept(listener_, nullptr, nullptr);
        ASSERT_GE(server_, 0);
    }
    void send(const Bytes& b) { ASSERT_EQ(::write(server_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    int audio_count() {
        std::lock_guard<std::mutex> lock(owner_.mutex);
        return static_cast<int>(owner_.audio_frames.size());
    }
    bool wait_audio(int n) {
        // Polls up to 300 times at 10 ms, about 3 s, because audio arrives on another thread with
        // nothing to wait on.
        for (int i = 0; i < 300 && audio_count() < n; ++i) ::usleep(10000);
        return audio_count() >= n;
    }

    std::string dir_, path_;
    int listener_ = -1, server_ = -1;
    std::vector<Bytes> packets_;
    FakeService service_;
    testing::TestMainQueue queue_;
    Owner owner_;
    std::unique_ptr<VoiceStreamReader> reader_;
};

TEST_F(ReaderTest, DecodesFramesOnTheIoWorkerAndEndsOnAShortLengthWord) {
    listen();
    make_reader();
    connect();
    EXPECT_EQ(owner_.connected, std::vector<bool>{true});
    for (const Bytes& p : packets_) send(frame(p));
    ASSERT_TRUE(wait_audio(static_cast<int>(packets_.size())));
    {
        std::lock_guard<std::mutex> lock(owner_.mutex);
        // 320 frames per packet is 20 ms at 16 kHz.
        for (int n : owner_.audio_frames) EXPECT_EQ(n, 320);
        // The last level comes from a tone of amplitude 0.4, so it sits well above silence.
        EXPECT_GT(owner_.levels.back(), 0.1f);
        // Linux keeps 15 characters of a thread name.
        EXPECT_EQ(owner_.thread_name, std::string(kVoiceIoQueueName).substr(0, 15));
    }

    // A length word of 5 covers the four header bytes and the size byte and leaves no room for a
    // packet; the test expects the reader to take it as the end of the stream.
    send({5, 0});
    // The end step is posted to the main queue, so the connection state changes only once the
    // queue is drained.
    ASSERT_TRUE(queue_.wait_and_drain());
    EXPECT_EQ(reader_->sock(), -1);
    EXPECT_FALSE(reader_->connected());
    EXPECT_EQ(owner_.connected, (std::vector<bool>{true, false}));
    // The reader closed its end.
    char b;
    EXPECT_EQ(::read(server_, &b, 1), 0);

    // Retry times are checked on the virtual clock, so the wait costs no real time, and one
    // millisecond short of the delay must show nothing.
    const double ended = queue_.sim.now();
    queue_.advance(kRetryAfterStreamEndMs - 1);
    EXPECT_TRUE(owner_.retries.empty());
    queue_.advance(1);
    EXPECT_EQ(owner_.retries, std::vector<double>{ended + kRetryAfterStreamEndMs});
}

TEST_F(ReaderTest, SkipsOversizedAndUndecodablePacketsAndReadsOn) {
    listen();
    make_reader();
    connect();
    // Framed, this packet has a length word of 605 (bytes 0x5D, 0x02), and the reader must read
    // and drop it whole. If the reader lost its place, the two frames after it would be misread.
    Bytes huge(600, 0x11);
    huge[0] = 0xB8;
    send(frame(huge));          // longer than the decoder takes: skipped, stream stays in step
    send(frame({0xFF, 0xFF}));  // not a valid Opus packet: skipped silently
    send(frame(packets_[0]));
    ASSERT_TRUE(wait_audio(1));
    EXPECT_TRUE(reader_->connected());
    ::usleep(20000);
    EXPECT_EQ(audio_count(), 1);
}

TEST_F(ReaderTest, WithoutADecoderFramesAreReadAndDropped) {
    listen();
    make_reader(/*with_decoder=*/false);
    EXPECT_FALSE(reader_->has_decoder());
    connect();
    for (const Bytes& p : packets_) send(frame(p));
    ::close(server_);
    // Set to -1 so TearDown does not close the descriptor a second time.
    server_ = -1;
    ASSERT_TRUE(queue_.wait_and_drain());
    EXPECT_EQ(audio_count(), 0);
    EXPECT_FALSE(reader_->connected());
}

TEST_F(ReaderTest, ADisconnectWhileAReadBlocksEndsQuietly) {
    listen();
    make_reader();
    connect();
    ::usleep(20000);  // the worker is now blocked in its read
    // disconnect() reports the change and clears the socket at once, before the worker's blocked
    // read has returned.
    reader_->disconnect();
    EXPECT_EQ(reader_->sock(), -1);
    EXPECT_EQ(owner_.connected, (std::vector<bool>{true, false}));
    // The read fails, the end step runs and finds the connection already gone: no retry.
    ASSERT_TRUE(queue_.wait_and_drain());
    // Ten virtual seconds is past either retry delay, so an empty list shows that no retry was
    // scheduled.
    queue_.advance(10000);
    EXPECT_TRUE(owner_.retries.empty());
    EXPECT_EQ(owner_.connected, (std::vector<bool>{true, false}));
    char b;
    // A zero-byte read is end of file: the reader's side of the connection is closed.
    EXPECT_EQ(::read(server_, &b, 1), 0);
}

TEST_F(ReaderTest, ADisabledServiceMeansNoAttemptAndNoRetry) {
    // With the service off, connect() must ask once and go no further: no socket, no connected
    // report and no retry.
    service_.on = false;
    make_reader();
    reader_->connect();
    EXPECT_EQ(service_.asked, 1);
    EXPECT_EQ(reader_->sock(), -1);
    queue_.advance(60000);
    EXPECT_TRUE(owner_.retries.empty());
    EXPECT_TRUE(owner_.connected.empty());
}

TEST_F(ReaderTest, AHelperThatIsNotRunningIsRetriedAfterFiveSecondsOnce) {
    make_reader();  // nothing listens at the path
    reader_->connect();
    EXPECT_FALSE(reader_->connected());
    queue_.advance(2000);
    // The expected time of 2000 plus the delay shows that the pending retry is re-armed from this
    // second attempt rather than kept from the first. With a five-second delay it fires at 7000,
    // not at 5000.
    reader_->connect();  // a periodic refresh in between does not start a second chain
    queue_.advance(kRetryAfterFailedConnectMs - 1);
    EXPECT_TRUE(owner_.retries.empty());
    queue_.advance(1);
    EXPECT_EQ(owner_.retries, std::vector<double>{2000 + kRetryAfterFailedConnectMs});
    // A retry only reports to the owner and starts no attempt of its own, so no further retries
    // follow.
    queue_.advance(60000);
    EXPECT_EQ(owner_.retries.size(), 1u);
}

TEST_F(ReaderTest, TheHelperGoingAwayDisconnectsAtOnceAndRetriesInThreeSeconds) {
    listen();
    make_reader();
    connect();
    ::close(server_);
    server_ = -1;
    ASSERT_TRUE(queue_.wait_and_drain());
    EXPECT_FALSE(reader_->connected());
    queue_.advance(kRetryAfterStreamEndMs);
    EXPECT_EQ(owner_.retries.size(), 1u);

    // The owner reconnects; the new connection is read as before.
    connect();
    send(frame(packets_[0]));
    EXPECT_TRUE(wait_audio(1));
}

// The real helper (in capture-replay form) killed with SIGKILL in the middle of a session and
// started again: the new helper first switches off the trace the dead one left on, Padlark sees
// the stream end, reconnects at its retry, and gets each frame of the new session once.
TEST_F(ReaderTest, AHelperKilledMidSessionIsReconnectedAfterItsRestart) {
    // One second of a 440 Hz tone, made into a capture that the helper replays. per_session counts
    // its packets, each of which should arrive once per session.
    std::vector<float> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(2 * M_PI * 440 * i / 16000.0);
    testing::VoiceCapture made;
    std::string error;
    ASSERT_TRUE(testing::make_voice_capture(tone, {}, &made, &error)) << error;
    const std::string capture = dir_ + "/tone.btsnoop";
    ASSERT_TRUE(testing::save_file(capture, made.btsnoop));
    const int per_session = static_cast<int>(made.opus_packets.size());
    const std::string log = dir_ + "/stderr";
    auto text_of = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Starts the test helper with stderr sent to `log` and returns its pid, or -1. It waits up to
    // 5 s for the listening line but returns either way.
    auto start_helper = [&] {
        std::vector<std::string> args = {VOICEHELPER_TEST_DAEMON, "--socket", path_, "--state", dir_ + "/state",
                                         "--capture", capture, "--trace-log", dir_ + "/trace.log", "--trace-off"};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The socket file appears at bind, before the helper listens: wait for its line instead.
        for (int i = 0; i < 500 && text_of(log).find("listening on") == std::string::npos; ++i) ::usleep(10000);
        return pid;
    };

    pid_t helper = start_helper();
    ASSERT_GT(helper, 0);
    // Whatever the outcome, no helper outlives the test.
    struct Reaper {
        pid_t& pid;
        ~Reaper() {
            if (pid > 0 && ::kill(pid, SIGTERM) == 0) ::waitpid(pid, nullptr, 0);
        }
    } reaper{helper};
    make_reader();
    reader_->connect();
    ASSERT_TRUE(reader_->connected());
    ASSERT_TRUE(wait_audio(per_session));

    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
    // The marker file in the state directory survives SIGKILL, and the restarted helper acts on
    // it.
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/state/hci-trace-enabled-by-padlark"));
    ASSERT_TRUE(queue_.wait_and_drain());
    EXPECT_FALSE(reader_->connected());

    // The killed helper left its socket file behind; removing it lets the new helper bind the same
    // path.
    std::filesystem::remove(path_);
    helper = start_helper();
    ASSERT_GT(helper, 0);
    // rfind at position 0 checks that the log begins with these two lines, in this order.
    EXPECT_EQ(text_of(log).rfind("Bluetooth HCI trace switched back off\npadlark voice helper listening on", 0), 0u)
        << text_of(log);
    queue_.advance(kRetryAfterStreamEndMs);
    ASSERT_EQ(owner_.retries.size(), 1u);
    reader_->connect();
    ASSERT_TRUE(reader_->connected());
    ASSERT_TRUE(wait_audio(2 * per_session));
    ::usleep(300000);  // anything sent twice would have arrived by now
    EXPECT_EQ(audio_count(), 2 * per_session);

    // The reader is closed and its steps drained before the Reaper stops the helper at scope exit.
    reader_.reset();
    queue_.drain();
}

TEST_F(ReaderTest, AnEndStepThatRunsAfterTheReaderIsGoneOnlyClosesItsDescriptor) {
    listen();
    make_reader();
    connect();
    const int fd = reader_->sock();
    ::close(server_);
    server_ = -1;
    // Waits up to 3 s for the worker to post its end step, without running it.
    for (int i = 0; i < 300 && queue_.posted() == 0; ++i) ::usleep(10000);
    ASSERT_EQ(queue_.posted(), 1u);
    // Until the step runs, the descriptor is still open: only the end step closes it.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    reader_.reset();
    queue_.drain();
    // F_GETFD failing shows that the posted step closed the descriptor although the reader was
    // gone. The empty retry list shows that the step did nothing else.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_TRUE(owner_.retries.empty());
}

}  // namespace
}  // namespace padlark::voice
