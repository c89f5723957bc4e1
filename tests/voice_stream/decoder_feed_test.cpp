// Opus decoding, loudness levels and feeding audio to a session.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_feed.h"

namespace padlark::voice {
namespace {

// 3200 samples at 16 kHz are 200 ms of a 300 Hz tone, so the encoder is expected to give ten
// packets of 20 ms, each decoding to 320 frames.
TEST(OpusDecoder, DecodesTheRemotesPacketsTo20msAt16kHz) {
    std::vector<float> tone(3200);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2 * M_PI * 300 * i / 16000.0);
    std::vector<testing::Bytes> packets;
    std::string error;
    ASSERT_TRUE(testing::encode_voice(tone, 32000, &packets, &error)) << error;
    ASSERT_EQ(packets.size(), 10u);

    auto decoder = OpusDecoder::create();
    ASSERT_NE(decoder, nullptr);
    float pcm[kDecodeCapacityFrames];
    float last_level = 0;
    for (const auto& p : packets) {
        EXPECT_EQ(p[0], 0xB8);
        ASSERT_EQ(decoder->decode(p.data(), p.size(), pcm, kDecodeCapacityFrames), 320);
        // Only the last packet's level is kept, because the first packets decoded come before the
        // decoder has settled.
        last_level = voice_level(pcm, 320);
    }
    // A 0.5 sine has an RMS of about 0.35 once the decoder has settled.
    EXPECT_NEAR(last_level, 0.354f, 0.05f);
}

TEST(OpusDecoder, GivesNothingForPacketsItCannotOrMustNotTake) {
    auto decoder = OpusDecoder::create();
    ASSERT_NE(decoder, nullptr);
    float pcm[kDecodeCapacityFrames];
    std::vector<std::uint8_t> oversize(kMaxOpusPacketBytes + 1, 0);
    oversize[0] = 0xB8;
    const std::uint8_t broken[] = {0xFF, 0xFF};  // code 3 with a frame count of 0: invalid
    const std::uint8_t long_packet[] = {0x18};   // one 60 ms SILK frame: more than 20 ms of room
    EXPECT_EQ(decoder->decode(oversize.data(), oversize.size(), pcm, kDecodeCapacityFrames), 0);
    EXPECT_EQ(decoder->decode(nullptr, 0, pcm, kDecodeCapacityFrames), 0);
    EXPECT_EQ(decoder->decode(broken, sizeof broken, pcm, kDecodeCapacityFrames), 0);
    // The same 60 ms packet gives 0 frames with room for 320 and 960 frames (60 ms at 16 kHz) with
    // the full capacity, so the refusal comes from the room the caller gives, not from the packet.
    EXPECT_EQ(decoder->decode(long_packet, sizeof long_packet, pcm, 320), 0);
    EXPECT_EQ(decoder->decode(long_packet, sizeof long_packet, pcm, kDecodeCapacityFrames), 960);
}

TEST(VoiceLevel, IsTheRootMeanSquare) {
    const float half[4] = {0.5f, -0.5f, 0.5f, -0.5f};
    const float mixed[2] = {0.3f, 0.4f};
    EXPECT_FLOAT_EQ(voice_level(half, 4), 0.5f);
    // Worked: (0.3² + 0.4²) / 2 = (0.09 + 0.16) / 2 = 0.125, whose square root is the level; a
    // count of zero or a null buffer gives 0.
    EXPECT_FLOAT_EQ(voice_level(mixed, 2), std::sqrt(0.125f));
    EXPECT_EQ(voice_level(half, 0), 0.0f);
    EXPECT_EQ(voice_level(nullptr, 4), 0.0f);
}

// Counts only the frames it receives, so the test can see whether feed passed the buffer on.
class Request final : public AudioRequest {
public:
    void append(PcmView b) override { frames += b.frames; }
    int frames = 0;
};

TEST(Feed, ScalesLevelsIntoTheWindowOnlyWhileASessionListens) {
    LevelWindow levels;
    Request request;
    const float pcm[320] = {};
    const PcmView buffer{pcm, 320, 16000};

    // An idle feed, or one without a request, returns false, passes no audio and leaves the window
    // equal to a fresh one.
    EXPECT_FALSE(feed(/*idle=*/true, &request, buffer, 0.2f, levels));
    EXPECT_FALSE(feed(false, nullptr, buffer, 0.2f, levels));
    EXPECT_EQ(request.frames, 0);
    EXPECT_EQ(levels.values(), LevelWindow().values());

    struct Step {
        float level;
        float shown;
    };
    // The expected shown values are nine times the level (0.05 to 0.45, 0.1 to 0.9), while 0.2
    // shows as 1.0, so a scaled level stops at 1.
    for (Step s : {Step{0.2f, 1.0f}, Step{0.05f, 0.45f}, Step{0.0f, 0.0f}, Step{0.1f, 0.9f}}) {
        EXPECT_TRUE(feed(false, &request, buffer, s.level, levels));
        EXPECT_FLOAT_EQ(levels.values().back(), s.shown) << s.level;
    }
    EXPECT_EQ(request.frames, 4 * 320);
    // Oldest first: the four levels are the last four of the 28, the rest still zero.
    const auto& v = levels.values();
    EXPECT_FLOAT_EQ(v[24], 1.0f);
    EXPECT_FLOAT_EQ(v[25], 0.45f);
    EXPECT_EQ(v[23], 0.0f);
    // kLevelCount more feeds at 0.2 push every earlier value out of the window, so every value
    // then reads 1.0.
    for (int i = 0; i < kLevelCount; ++i) EXPECT_TRUE(feed(false, &request, buffer, 0.2f, levels));
    for (float x : levels.values()) EXPECT_FLOAT_EQ(x, 1.0f);
}

}  // namespace
}  // namespace padlark::voice
