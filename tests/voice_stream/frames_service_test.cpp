// The frame reader on raw byte streams, and the systemd form of the helper service check.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "voice/stream/helper_service.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_frames.h"

namespace padlark::voice {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts on_voice_audio calls that carried at least one frame, which each case compares with the
// number of packets that should decode.
class Count final : public VoiceAudioSink {
public:
    void on_voice_audio(const float*, int frames, float) override { decoded += frames > 0; }
    int decoded = 0;
};

// A valid 20 ms CELT packet: TOC 0xB8 and silence (an empty CELT frame decodes as silence).
Bytes celt_frame(std::uint8_t extra = 0) {
    // Two length bytes, low byte first (6 here), then six bytes ending in the TOC 0xB8.
    Bytes f{6, 0, 0, 0, 0, 0, 1, 0xB8};
    // With extra, the length word and the byte before the TOC both grow by extra and extra zero
    // bytes are appended, so celt_frame(3) still matches its length word.
    if (extra) {
        f[0] = static_cast<std::uint8_t>(6 + extra);
        f[6] = static_cast<std::uint8_t>(1 + extra);
        f.insert(f.end(), extra, 0x00);
    }
    return f;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ReadVoiceFrames, StreamsEndForTheRightReasonAndSkipWhatTheyMust) {
    Bytes oversize{0x06, 0x02};  // K = 518: a 513-byte packet
    oversize.resize(2 + 518, 0xB8);
    struct Case {
        const char* name;
        Bytes stream;
        StreamEnd end;
        long frames;
        long oversize;
        int decoded;
    };
    // A length word of 5 or 0 ends the stream as BadLength, while input that stops inside a length
    // word or a frame ends as Closed. An oversize packet counts in frames and in oversize but is
    // not decoded, and the frame after it still decodes, because the reader skips it by its length
    // word.
    const std::vector<Case> cases = {
        {"empty stream", {}, StreamEnd::Closed, 0, 0, 0},
        {"two frames", join({celt_frame(), celt_frame(3)}), StreamEnd::Closed, 2, 0, 2},
        {"length word 5 ends the stream", join({celt_frame(), {5, 0}, celt_frame()}), StreamEnd::BadLength, 1, 0, 1},
        {"length word 0 ends the stream", {0, 0}, StreamEnd::BadLength, 0, 0, 0},
        {"half a length word", {6}, StreamEnd::Closed, 0, 0, 0},
        {"a frame cut short", {10, 0, 1, 2, 3}, StreamEnd::Closed, 0, 0, 0},
        {"an oversize packet is skipped and the stream stays in step",
         join({oversize, celt_frame()}), StreamEnd::Closed, 2, 1, 1},
        {"the largest length word", join({{0xFF, 0xFF}, Bytes(65535, 0), celt_frame()}),
         StreamEnd::Closed, 2, 1, 1},
    };
    auto decoder = OpusDecoder::create();
    ASSERT_NE(decoder, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes go through stdio, so fflush is needed before the raw descriptor can read them,
        // and lseek rewinds because fwrite left the position at the end.
        std::FILE* f = std::tmpfile();
        ASSERT_EQ(std::fwrite(c.stream.data(), 1, c.stream.size(), f), c.stream.size());
        std::fflush(f);
        ::lseek(fileno(f), 0, SEEK_SET);
        Count sink;
        StreamCounts counts;
        EXPECT_EQ(read_voice_frames(fileno(f), decoder.get(), sink, &counts), c.end);
        EXPECT_EQ(counts.frames, c.frames);
        EXPECT_EQ(counts.oversize, c.oversize);
        EXPECT_EQ(sink.decoded, c.decoded);
        std::fclose(f);
    }
    Count sink;
    // An invalid descriptor ends as ReadError; the counts argument is left out here.
    EXPECT_EQ(read_voice_frames(-1, decoder.get(), sink), StreamEnd::ReadError);
}

class SystemdServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's of tmpl itself, so dir_ is taken from it after the call;
        // TearDown removes the folder and everything the fake wrote there.
        char tmpl[] = "/tmp/padlark-systemctl-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A stand-in systemctl that answers each verb with a line and an exit status and notes the
    // arguments it was given.
    std::string fake(const std::string& enabled, int enabled_status, const std::string& active,
                     int active_status) {
        // The script appends its arguments to calls, answers is-enabled and is-active with the
        // given line and exit status, and exits 1 for any other verb.
        const std::string path = dir_ + "/systemctl";
        std::ofstream(path) << "#!/bin/sh\n"
                            << "echo \"$@\" >> " << dir_ << "/calls\n"
                            << "case \"$1\" in\n"
                            << "  is-enabled) echo '" << enabled << "'; exit " << enabled_status << ";;\n"
                            << "  is-active) echo '" << active << "'; exit " << active_status << ";;\n"
                            << "esac\nexit 1\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string calls() {
        std::ifstream f(dir_ + "/calls");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::string dir_;
};

TEST_F(SystemdServiceTest, EnabledMeansEnabledAndActive) {
    struct Case {
        const char* enabled;
        int enabled_status;
        const char* active;
        int active_status;
        bool expected;
    };
    // Only enabled or enabled-runtime with status 0, together with active and status 0, count as
    // enabled; static with both statuses 0 and activating are still false.
    const std::vector<Case> cases = {
        {"enabled", 0, "active", 0, true},
        {"enabled-runtime", 0, "active", 0, true},
        {"enabled", 0, "inactive", 3, false},
        {"enabled", 0, "activating", 3, false},
        {"disabled", 1, "active", 0, false},
        {"static", 0, "active", 0, false},
        {"masked", 1, "inactive", 3, false},
        {"", 4, "", 4, false},  // no such unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled) + "/" + c.active);
        SystemdHelperService service(fake(c.enabled, c.enabled_status, c.active, c.active_status));
        EXPECT_EQ(service.enabled(), c.expected);
    }
    // calls is removed first so the log holds only the final check's two calls, is-enabled before
    // is-active, each with -- before the unit name.
    std::filesystem::remove(dir_ + "/calls");
    SystemdHelperService service(fake("enabled", 0, "active", 0));
    ASSERT_TRUE(service.enabled());
    EXPECT_EQ(calls(), "is-enabled -- quillmere.padlark.voicehelper.service\n"
                       "is-active -- quillmere.padlark.voicehelper.service\n");
}

TEST_F(SystemdServiceTest, AMissingSystemctlMeansNotEnabled) {
    // No file at that path: enabled() answers false rather than failing.
    SystemdHelperService service(dir_ + "/no-such-systemctl");
    EXPECT_FALSE(service.enabled());
}

}  // namespace
}  // namespace padlark::voice
