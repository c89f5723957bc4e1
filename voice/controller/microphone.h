// The computer's microphone as the voice controller sees it: whether capture is possible, asking
// for it, and a capture that hands buffers of float samples with their loudness level to the
// main thread.
//
// On Linux there is no per-application microphone permission. The statuses say what the
// machine allows: authorised when the sound server answers and has a capture source, restricted
// when there is no sound server or no source, denied when the server refuses this client.
// Nothing is ever "not determined".
#pragma once

#include <functional>
#include <string>

#include "voice/stream/voice_stream_feed.h"

namespace padlark::voice {

// Numbered as the voice settings store them: 0 not determined, 1 restricted, 2 denied,
// 3 authorised.
enum class MicAuth { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

const char* describe(MicAuth status);

struct CaptureFormat {
    int sampleRate = 0;
    int channels = 0;
};

class MicrophoneSink {
public:
    virtual ~MicrophoneSink() = default;
    // Main thread: one buffer of mono samples (valid only during the call) and its level.
    virtual void onMicrophoneAudio(PcmView buffer, float level) = 0;
};

class Microphone {
public:
    virtual ~Microphone() = default;
    virtual MicAuth authorizationStatus() = 0;
    // Asks for access; the answer (the status read again) arrives on the main thread.
    virtual void requestAccess(std::function<void(MicAuth)> answer) = 0;
    // Opens the desktop's sound settings, where capture can be set up or allowed. False when no
    // sound settings program could be started.
    virtual bool openSettings() = 0;
    // The format capture delivers in; a rate or channel count of 0 means there is no input.
    virtual CaptureFormat inputFormat() = 0;
    // Starts capture; buffers go to sink on the main thread until stop. False, with the reason
    // in *error, when capture cannot start.
    virtual bool start(MicrophoneSink& sink, std::string* error) = 0;
    // Stops capture; no buffer reaches the sink after this returns.
    virtual void stop() = 0;
};

}  // namespace padlark::voice
