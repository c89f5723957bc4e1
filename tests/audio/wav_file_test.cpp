// WAV files: the layouts the reader takes, the ones it refuses with a message, and writing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/wav_file.h"

namespace padlark::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, lowest first, as RIFF stores integers: put(b, 0x1234, 2) adds 0x34
// then 0x12.
void put(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Appends exactly the four tag characters, without the terminating zero.
void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// Format 1 is PCM, 3 is IEEE float and 0xFFFE the extensible layout, whose sub-format code is
// extensible_sub. For 16000 Hz mono 16-bit the byte rate is 16000 × 1 × 16 / 8 = 32000 and the
// block is 2 bytes.
Bytes fmt_chunk(int format, int channels, int rate, int bits, int extensible_sub = 0) {
    Bytes c;
    tag(c, "fmt ");
    // 40 is the basic 16 plus a 2-byte extension size and its 22 bytes: valid bits (2), channel
    // mask (4) and a 16-byte sub-format.
    put(c, extensible_sub ? 40 : 16, 4);
    put(c, static_cast<std::uint32_t>(format), 2);
    put(c, static_cast<std::uint32_t>(channels), 2);
    put(c, static_cast<std::uint32_t>(rate), 4);
    put(c, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    put(c, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(c, static_cast<std::uint32_t>(bits), 2);
    if (extensible_sub) {
        put(c, 22, 2);                 // extension size
        put(c, static_cast<std::uint32_t>(bits), 2);
        put(c, 0, 4);                  // channel mask
        put(c, static_cast<std::uint32_t>(extensible_sub), 2);
        c.insert(c.end(), 14, 0);      // rest of the sub-format GUID
    }
    return c;
}

// The declared length is separate from the payload so cases can state a length the bytes do not
// match.
Bytes data_chunk(const Bytes& payload, std::uint32_t declared) {
    Bytes c;
    tag(c, "data");
    put(c, declared, 4);
    c.insert(c.end(), payload.begin(), payload.end());
    return c;
}

// The RIFF size counts everything after itself, from "WAVE" through the last chunk, i.e. the file
// size minus 8.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    tag(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    tag(out, "RIFF");
    put(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Goes through int16 first so negatives become two's complement: -32768 is written as 0x00 0x80.
Bytes pcm16(std::initializer_list<int> v) {
    Bytes b;
    for (int s : v) put(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)), 2);
    return b;
}
// Copies each float's bit pattern into an integer and writes it low byte first.
Bytes float32(std::initializer_list<float> v) {
    Bytes b;
    for (float s : v) {
        std::uint32_t u;
        std::memcpy(&u, &s, sizeof u);
        put(b, u, 4);
    }
    return b;
}

class WavFileTest : public ::testing::Test {
protected:
    // mkdtemp creates a fresh directory and rewrites the XXXXXX in the pattern with its name;
    // TearDown removes it with everything in it.
    void SetUp() override {
        char pattern[] = "/tmp/padlark-wav-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write_file(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions only work in functions
        // returning void; the path is still returned, so the later read reports the failure.
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    std::string dir_;
};

TEST_F(WavFileTest, ReadsTheFirstChannelOfEachLayoutItTakes) {
    Bytes odd_chunk;
    tag(odd_chunk, "LIST");
    put(odd_chunk, 3, 4);
    // LIST declares 3 bytes but occupies 4, so the reader must round the odd size up to reach the
    // data chunk.
    odd_chunk.insert(odd_chunk.end(), {1, 2, 3, 0});  // three bytes and the pad byte
    struct Case {
        const char* name;
        Bytes file;
        int rate;
        std::vector<float> samples;
    };
    // Values are power-of-two fractions, so dividing the 16-bit value by 32768 gives them exactly
    // and EXPECT_EQ can compare floats: 16384 → 0.5, -32768 → -1.0, 8192 → 0.25. Stereo frames are
    // left then right, so 1 and 2 are dropped; in the half-sample case bytes 0x00 0x40 make 16384
    // and the lone 0x7F is left out.
    const Case cases[] = {
        {"16-bit mono", riff({fmt_chunk(1, 1, 16000, 16), data_chunk(pcm16({0, 16384, -32768}), 6)}),
         16000, {0.0f, 0.5f, -1.0f}},
        {"16-bit stereo keeps the left channel",
         riff({fmt_chunk(1, 2, 8000, 16), data_chunk(pcm16({16384, 1, -16384, 2}), 8)}), 8000,
         {0.5f, -0.5f}},
        {"32-bit float", riff({fmt_chunk(3, 1, 48000, 32), data_chunk(float32({0.25f, -0.75f}), 8)}),
         48000, {0.25f, -0.75f}},
        {"extensible with a float sub-format",
         riff({fmt_chunk(0xFFFE, 1, 22050, 32, 3), data_chunk(float32({0.125f}), 4)}), 22050,
         {0.125f}},
        {"an odd-sized chunk before the data is skipped with its pad byte",
         riff({fmt_chunk(1, 1, 16000, 16), odd_chunk, data_chunk(pcm16({8192}), 2)}), 16000,
         {0.25f}},
        {"a streamed file's placeholder data length is cut to what is there",
         riff({fmt_chunk(1, 1, 16000, 16), data_chunk(pcm16({8192, -8192}), 0xFFFFFFFF)}), 16000,
         {0.25f, -0.25f}},
        {"a trailing half sample is dropped",
         riff({fmt_chunk(1, 1, 16000, 16), data_chunk(Bytes{0x00, 0x40, 0x7F}, 3)}), 16000,
         {0.5f}},
    };
    for (const Case& c : cases) {
        audio::WavAudio got;
        std::string error;
        // Every case reuses in.wav; "wb" truncates it, so nothing carries over between cases.
        ASSERT_TRUE(audio::read_wav(write_file("in.wav", c.file), &got, &error)) << c.name << ": " << error;
        EXPECT_EQ(got.sample_rate, c.rate) << c.name;
        EXPECT_EQ(got.samples, c.samples) << c.name;
    }
}

TEST_F(WavFileTest, RefusesWhatItCannotReadWithAMessageNamingTheFile) {
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // The last three are well-formed RIFF yet refused with the same message, whether the format is
    // 8-bit or a chunk is missing.
    const Case cases[] = {
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "is not a WAV file"},
        {"too short", Bytes{'R', 'I', 'F', 'F'}, "is not a WAV file"},
        {"8-bit PCM", riff({fmt_chunk(1, 1, 8000, 8), data_chunk(Bytes{1, 2}, 2)}),
         "only 16-bit PCM and 32-bit float"},
        {"no data chunk", riff({fmt_chunk(1, 1, 8000, 16)}), "only 16-bit PCM and 32-bit float"},
        {"no format chunk", riff({data_chunk(pcm16({1}), 2)}), "only 16-bit PCM and 32-bit float"},
    };
    for (const Case& c : cases) {
        const std::string path = write_file("bad.wav", c.file);
        audio::WavAudio got;
        std::string error;
        EXPECT_FALSE(audio::read_wav(path, &got, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        // Each message must also contain the full path of the refused file.
        EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    }
    audio::WavAudio got;
    std::string error;
    // A file that does not exist fails before any parsing, with its own message.
    EXPECT_FALSE(audio::read_wav(dir_ + "/missing.wav", &got, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(WavFileTest, WritesSixteenBitMonoThatReadsBackClampedAndQuantised) {
    const std::string path = dir_ + "/out.wav";
    std::string error;
    // 2.0 and -2.0 lie outside the range and must be clamped.
    ASSERT_TRUE(audio::write_wav(path, audio::WavAudio{16000, {0.0f, 0.5f, -0.5f, 2.0f, -2.0f}}, &error))
        << error;
    // A successful write leaves no .part temporary beside the file.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    audio::WavAudio back;
    ASSERT_TRUE(audio::read_wav(path, &back, &error)) << error;
    EXPECT_EQ(back.sample_rate, 16000);
    ASSERT_EQ(back.samples.size(), 5u);
    // Clamping is symmetric at ±32767, so -2.0 reads back as -32767/32768, not -1.0; each value
    // may be off by one quantisation step, 1/32768.
    const float expected[] = {0.0f, 0.5f, -0.5f, 32767 / 32768.0f, -32767 / 32768.0f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(back.samples[i], expected[i], 1.0f / 32768) << i;
}

TEST_F(WavFileTest, AFailedWriteLeavesNeitherTheFileNorItsTemporary) {
    // The parent directory does not exist, so the write cannot even begin.
    const std::string path = dir_ + "/no-such-dir/out.wav";
    std::string error;
    EXPECT_FALSE(audio::write_wav(path, audio::WavAudio{16000, {0.1f}}, &error));
    EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

}  // namespace
}  // namespace padlark::testing
