// The microphone through the PulseAudio client library: mono float from the default source at
// the source's own rate (the recogniser resamples it), read on the client library's own thread and handed to the main
// thread through a fixed ring. Works with PipeWire's pulse server too.
//
// Statuses: authorised when the server answers and has a default source; restricted when no
// server answers or it has no source; denied when the server refuses this client.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "voice/controller/microphone.h"
#include "voice/controller/voice_controller_audio.h"

namespace padlark::voice {

inline constexpr int kMicSampleRate = 16000;
inline constexpr int kMicBufferFrames = 1024;

class PulseMicrophone final : public Microphone, private HandoffConsumer {
public:
    // queue: where buffers and answers are handed on (its post must work from any thread).
    // server: a server address, or "" for the usual one (PULSE_SERVER, the session's socket).
    explicit PulseMicrophone(platform::MainQueue& queue, std::string server = {});
    ~PulseMicrophone() override;

    MicAuth authorizationStatus() override;
    void requestAccess(std::function<void(MicAuth)> answer) override;
    bool openSettings() override;
    // The rate asked for when the source's own cannot be learnt; buffers carry the real one.
    CaptureFormat inputFormat() override { return CaptureFormat{kMicSampleRate, 1}; }
    bool start(MicrophoneSink& sink, std::string* error) override;
    void stop() override;

    long droppedBuffers() const { return handoff_.dropped(); }

private:
    struct Capture;
    void onHandoffAudio(PcmView buffer, float level) override;

    platform::MainQueue& queue_;
    std::string server_;
    AudioHandoff handoff_;
    MicrophoneSink* sink_ = nullptr;  // while running
    std::unique_ptr<Capture> capture_;
};

// Opens the desktop's sound settings: the first of the known settings programs that is
// installed, started detached. False when none is installed.
bool openSoundSettings();

}  // namespace padlark::voice
