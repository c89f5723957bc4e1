// Where voice audio goes on the main thread: the recognition request of the running session and
// the sliding window of loudness levels the voice indicator draws. The helper's decoded audio
// and the computer's microphone both arrive here.
#pragma once

#include <array>

namespace padlark::voice {

inline constexpr int kLevelCount = 28;

struct PcmView {
    const float* samples = nullptr;
    int frames = 0;
    int sample_rate = 0;
};

// The recognition request audio is appended to.
class AudioRequest {
public:
    virtual ~AudioRequest() = default;
    virtual void append(PcmView buffer) = 0;
};

class LevelWindow {
public:
    LevelWindow() { clear(); }
    // Drops the oldest level and appends min(level * 9, 1).
    void push(float level);
    void clear() { values_.fill(0.0f); }
    const std::array<float, kLevelCount>& values() const { return values_; }

private:
    std::array<float, kLevelCount> values_{};
};

// Hands a buffer to the running session: ignored while the session is idle or has no request;
// otherwise appended to the request and its level pushed into levels. Returns true when the
// buffer was taken (and levels moved).
bool feed(bool idle, AudioRequest* request, PcmView buffer, float level, LevelWindow& levels);

}  // namespace padlark::voice
