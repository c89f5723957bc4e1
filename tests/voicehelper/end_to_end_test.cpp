// Speech from espeak-ng, sent as a remote would send it, recorded as a capture, turned back into
// audio by padlark-hci-frames with the helper's handler and the application's decoder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/voicehelper/fixture/voice_fixture.h"
#include "audio/wav_file.h"

// Declared so that `posix_spawn` hands each child the test's own environment.
extern char** environ;

namespace padlark::testing {
namespace {

// A status of -1 means the spawn failed or the child did not exit normally, for example because a
// signal killed it.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `args[0]` as a path with no PATH search, since this is `posix_spawn` and not
// `posix_spawnp`. The child's stdout and stderr go to `run.out` and `run.err` in `dir`. The call
// then waits for the child and reads both files back. Each call truncates the two files, so an
// Outcome holds only its own run's output.
Outcome run(const std::vector<std::string>& args, const std::string& dir) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (dir + "/run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // `args` owns these strings and outlives the spawn call, so the pointers stay valid while the
    // child starts.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome r;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string.
    auto slurp = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = slurp(dir + "/run.out");
    r.err = slurp(dir + "/run.err");
    return r;
}

// The decoded audio against the source: the lag (the codec's delay) that correlates best, the
// correlation there, and the signal-to-noise ratio after the best gain.
struct Match {
    int lag = 0;
    double correlation = 0;
    double snr_db = 0;
};

// Slides `out` against `src` over lags 0 to 400 and measures the normalised correlation on the
// overlap. Gain and SNR are recomputed only when a lag beats the best correlation so far. For
// example, if `out` is `src` delayed by 3 samples and halved, lag 3 gives c = 1 and gain = 2. The
// noise is then 0, so the SNR is limited only by the 1e-20 floor.
Match compare(const std::vector<float>& src, const std::vector<float>& out) {
    Match best;
    for (int lag = 0; lag <= 400; ++lag) {
        double sx = 0, sy = 0, sxy = 0;
        // The overlap is min(src.size(), out.size() - lag) samples, so it shrinks as the lag
        // grows.
        for (std::size_t i = 0; i + lag < out.size() && i < src.size(); ++i) {
            const double x = src[i], y = out[i + lag];
            sx += x * x;
            sy += y * y;
            sxy += x * y;
        }
        // The 1e-20 keeps silence from dividing by zero. Because `best.correlation` starts at 0, a
        // signal that never correlates positively leaves lag, correlation and SNR all at 0.
        const double c = sxy / std::sqrt(sx * sy + 1e-20);
        if (c > best.correlation) {
            best.correlation = c;
            best.lag = lag;
            // sxy/sy is the least-squares gain, the g that minimises the sum of (src - g·out)².
            const double gain = sxy / (sy + 1e-20);
            double noise = 0;
            for (std::size_t i = 0; i + lag < out.size() && i < src.size(); ++i) {
                const double e = src[i] - gain * out[i + lag];
                noise += e * e;
            }
            best.snr_db = 10 * std::log10(sx / (noise + 1e-20));
        }
    }
    return best;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the XXXXXX in `tmpl` in place, so `tmpl` then names the new
        // directory.
        char tmpl[] = "/tmp/padlark-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const Outcome speak = run({ESPEAK_NG, "-w", dir_ + "/speech.wav",
                               "Open the settings window, then type hello world and press return."},
                              dir_);
        ASSERT_EQ(speak.status, 0) << speak.err;
        audio::WavAudio raw;
        std::string error;
        ASSERT_TRUE(audio::read_wav(dir_ + "/speech.wav", &raw, &error)) << error;
        // Everything after this point compares at 16 kHz, whatever rate espeak-ng wrote.
        speech_ = resample(raw.samples, raw.sample_rate, 16000);
        // Requires more than one second of speech at 16 kHz.
        ASSERT_GT(speech_.size(), 16000u);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
    std::vector<float> speech_;
};

// Each case builds a capture from the same speech and runs the tool on it twice: once decoding to
// WAV, and once emitting the raw frame stream.
TEST_F(EndToEnd, SpeechSurvivesCaptureHandlerAndDecoder) {
    struct Case {
        const char* name;
        VoiceCaptureOptions options;
    };
    VoiceCaptureOptions h4;
    VoiceCaptureOptions monitor;
    // `monitor` differs from the default options only in datalink and fragment size.
    monitor.datalink = 2001;
    monitor.fragment_bytes = 64;
    for (const Case& c : {Case{"H4, 27-byte fragments, two handles", h4},
                          Case{"Linux monitor, 64-byte fragments, two handles", monitor}}) {
        SCOPED_TRACE(c.name);
        VoiceCapture capture;
        std::string error;
        ASSERT_TRUE(make_voice_capture(speech_, c.options, &capture, &error)) << error;
        // Both cases write to the same capture path, so the second case overwrites the first.
        const std::string cap = dir_ + "/speech.btsnoop";
        ASSERT_TRUE(save_file(cap, capture.btsnoop));

        const Outcome decode = run({PADLARK_HCI_FRAMES, cap, "--decode", dir_ + "/out.wav"}, dir_);
        ASSERT_EQ(decode.status, 0) << decode.err;
        // The tool's stderr summary must count exactly one voice frame per Opus packet that went
        // in, with none failing to decode.
        EXPECT_NE(decode.err.find(std::to_string(capture.opus_packets.size()) + " voice frames, 0 not decoded"),
                  std::string::npos)
            << decode.err;

        audio::WavAudio out;
        ASSERT_TRUE(audio::read_wav(dir_ + "/out.wav", &out, &error)) << error;
        EXPECT_EQ(out.sample_rate, 16000);
        // Each packet decodes to 320 samples, which is 20 ms at 16 kHz.
        EXPECT_EQ(out.samples.size(), capture.opus_packets.size() * 320);
        // The decoded length may differ from the source by less than one packet (0.020 s).
        EXPECT_LT(std::fabs(out.samples.size() / 16000.0 - speech_.size() / 16000.0), 0.020);

        const Match m = compare(speech_, out.samples);
        std::cout << "    " << c.name << ": " << speech_.size() / 16000.0 << " s of speech, lag "
                  << m.lag << " samples, correlation " << m.correlation << ", SNR " << m.snr_db
                  << " dB\n";
        // Puts the SNR into the test's XML report as well as stdout.
        RecordProperty("snr_db", std::to_string(m.snr_db));
        EXPECT_GT(m.correlation, 0.95);
        EXPECT_GT(m.snr_db, 12.0);

        // Without --decode the same capture gives the frame stream itself: one frame a packet.
        const Outcome frames = run({PADLARK_HCI_FRAMES, cap}, dir_);
        ASSERT_EQ(frames.status, 0) << frames.err;
        std::size_t count = 0, at = 0;
        // Each frame is a little-endian 16-bit length k followed by k bytes. For example, bytes
        // 0x55 0x00 give k = 85, which belongs to an 80-byte Opus packet.
        while (at + 2 <= frames.out.size()) {
            const std::size_t k = static_cast<std::uint8_t>(frames.out[at]) |
                                  (static_cast<std::uint8_t>(frames.out[at + 1]) << 8);
            EXPECT_EQ(k, capture.opus_packets[count].size() + 5);
            at += 2 + k;
            ++count;
        }
        // A truncated last frame leaves `at` short of the end, and an oversized k pushes it past
        // the end, so either fails here.
        EXPECT_EQ(at, frames.out.size());
        EXPECT_EQ(count, capture.opus_packets.size());
    }
}

// A WAV file, a missing path and no arguments at all must each end with status 1 and the stated
// stderr text.
TEST_F(EndToEnd, TheToolRefusesFilesThatAreNotCaptures) {
    const Outcome wav = run({PADLARK_HCI_FRAMES, dir_ + "/speech.wav", "--decode", dir_ + "/x.wav"}, dir_);
    EXPECT_EQ(wav.status, 1);
    EXPECT_EQ(wav.err, "padlark-hci-frames: " + dir_ + "/speech.wav is not a btsnoop capture\n");
    // The refusal happens before any output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.wav"));

    const Outcome missing = run({PADLARK_HCI_FRAMES, dir_ + "/none.btsnoop"}, dir_);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "padlark-hci-frames: cannot open " + dir_ + "/none.btsnoop: No such file or directory\n");

    const Outcome usage = run({PADLARK_HCI_FRAMES}, dir_);
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.err.find("usage: padlark-hci-frames CAPTURE.btsnoop [--decode OUT.wav]"), std::string::npos);
}

}  // namespace
}  // namespace padlark::testing
