/*
 * Hands one audio buffer to the running session's request and slides the loudness window by one
 * level.
 */
#include "voice/stream/voice_stream_feed.h"

#include <algorithm>

namespace padlark::voice {

void LevelWindow::push(float level) {
    // Shifts every level one slot toward the front, dropping the oldest at index 0.
    std::copy(values_.begin() + 1, values_.end(), values_.begin());
    values_.back() = std::min(level * 9.0f, 1.0f);
}

bool feed(bool idle, AudioRequest* request, PcmView buffer, float level, LevelWindow& levels) {
    if (idle || request == nullptr) return false;
    request->append(buffer);
    levels.push(level);
    return true;
}

}  // namespace padlark::voice
