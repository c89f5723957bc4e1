// Hands audio from a capture thread (the helper stream's reader, the sound server's thread) to
// the main thread without allocating: buffers are copied into a fixed ring of slots and one
// posted drain hands every filled slot on, in order. When the main thread falls behind by the
// whole ring, the newest audio is dropped and counted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "voice/stream/voice_stream_feed.h"

namespace padlark::voice {

class HandoffConsumer {
public:
    virtual ~HandoffConsumer() = default;
    // Main thread: one buffer (valid only during the call) and its level.
    virtual void onHandoffAudio(PcmView buffer, float level) = 0;
};

class AudioHandoff {
public:
    static constexpr int kSlotFrames = 1024;
    // The helper sends a 20 ms packet per slot: 256 slots let the main thread fall 5 s behind
    // before audio is lost (16 s of 1024-frame microphone buffers). 1 MB in all.
    static constexpr int kSlots = 256;

    AudioHandoff(platform::MainQueue& queue, HandoffConsumer& consumer);
    // Queued audio is dropped; a drain already posted finds nothing to do. Whoever pushes must
    // have stopped before the handoff is destroyed.
    ~AudioHandoff();
    AudioHandoff(const AudioHandoff&) = delete;
    AudioHandoff& operator=(const AudioHandoff&) = delete;

    // Any thread. Buffers longer than a slot are split; each piece carries the same level.
    void push(const float* samples, int frames, int sampleRate, float level);
    // Main thread: drops whatever is queued and not yet handed on.
    void clear();
    long dropped() const { return dropped_.load(); }

private:
    struct Slot {
        std::array<float, kSlotFrames> samples{};
        int frames = 0;
        int sampleRate = 0;
        float level = 0;
    };
    struct Shared;
    static void onDrain(void* shared, std::uint64_t);
    void drain();

    platform::MainQueue& queue_;
    HandoffConsumer& consumer_;
    Shared* shared_;  // its mutex also guards the ring
    std::array<Slot, kSlots> slots_;
    int head_ = 0;   // next slot to hand on
    int count_ = 0;  // filled slots
    std::atomic<long> dropped_{0};
    Slot current_;   // the slot being handed on (main thread)
};

}  // namespace padlark::voice
