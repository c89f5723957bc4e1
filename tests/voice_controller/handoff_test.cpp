// Audio handed from a capture thread to the main thread: order, splitting, overflow, clearing,
// and a drain that runs after the handoff is gone.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/test_main_queue.h"
#include "voice/controller/voice_controller_audio.h"

namespace padlark::voice {
namespace {

struct Collector final : HandoffConsumer {
    void onHandoffAudio(PcmView buffer, float level) override {
        frames.push_back(buffer.frames);
        firsts.push_back(buffer.frames ? buffer.samples[0] : -1.0f);
        levels.push_back(level);
        rates.push_back(buffer.sample_rate);
    }
    std::vector<int> frames;
    std::vector<float> firsts;
    std::vector<float> levels;
    std::vector<int> rates;
};

TEST(AudioHandoff, OrderSplittingOverflowAndClear) {
    testing::TestMainQueue queue;
    Collector got;
    AudioHandoff handoff(queue, got);

    // From another thread, in order; one posted drain hands everything on.
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            const std::vector<float> packet(320, static_cast<float>(i));
            handoff.push(packet.data(), 320, 16000, 0.01f * i);
        }
    });
    producer.join();
    EXPECT_EQ(queue.posted(), 1u);
    queue.drain();
    ASSERT_EQ(got.frames.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got.firsts[static_cast<std::size_t>(i)], static_cast<float>(i));
        EXPECT_FLOAT_EQ(got.levels[static_cast<std::size_t>(i)], 0.01f * i);
    }
    EXPECT_EQ(got.rates.front(), 16000);

    // A buffer longer than a slot arrives as slot-sized pieces with the same level.
    got = Collector();
    std::vector<float> longer(AudioHandoff::kSlotFrames * 2 + 5, 0.5f);
    handoff.push(longer.data(), static_cast<int>(longer.size()), 48000, 0.3f);
    queue.drain();
    EXPECT_EQ(got.frames, (std::vector<int>{AudioHandoff::kSlotFrames, AudioHandoff::kSlotFrames, 5}));
    EXPECT_EQ(got.levels, (std::vector<float>{0.3f, 0.3f, 0.3f}));

    // Past the ring's size the newest audio is dropped and counted.
    got = Collector();
    const std::vector<float> packet(320, 1.0f);
    for (int i = 0; i < AudioHandoff::kSlots + 3; ++i) handoff.push(packet.data(), 320, 16000, 0);
    EXPECT_EQ(handoff.dropped(), 3);
    queue.drain();
    EXPECT_EQ(got.frames.size(), static_cast<std::size_t>(AudioHandoff::kSlots));

    // Cleared audio is never handed on, and the next push posts a new drain.
    got = Collector();
    handoff.push(packet.data(), 320, 16000, 0);
    handoff.clear();
    queue.drain();
    EXPECT_TRUE(got.frames.empty());
    handoff.push(packet.data(), 320, 16000, 0);
    queue.drain();
    EXPECT_EQ(got.frames.size(), 1u);
}

TEST(AudioHandoff, ADrainAfterTheHandoffIsGoneDoesNothing) {
    testing::TestMainQueue queue;
    Collector got;
    {
        auto handoff = std::make_unique<AudioHandoff>(queue, got);
        const std::vector<float> packet(320, 1.0f);
        handoff->push(packet.data(), 320, 16000, 0);
    }
    queue.drain();
    EXPECT_TRUE(got.frames.empty());
}

}  // namespace
}  // namespace padlark::voice
