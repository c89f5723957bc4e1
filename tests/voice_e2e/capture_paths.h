// The ways speech reaches the recogniser besides a file: the computer's microphone through a
// sound server, and the remote's microphone through its Opus stream and the helper.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/padlark-listen/listen_session.h"
#include "voice/controller/recognizer.h"

namespace padlark::testing {

class PrivatePulseServer;

// A private PulseAudio server whose default source plays what is given at `rate`, recorded by
// Padlark's own microphone code as a held voice button does: capture starts, the speech is
// played into the source (16 kHz speech resampled to the source's rate, with 0.3 s of silence
// before and 0.5 s after, as a user pauses around a command), and once the source has delivered
// all of it capture stops and the audio ends.
class MicrophonePath {
public:
    MicrophonePath();
    ~MicrophonePath();
    // False, with the reason, when the server did not come up.
    bool start(int rate, std::string* error);
    tools::ListenOutcome listen(voice::SpeechRecognizer& recognizer, tools::WaitingQueue& queue,
                                const std::vector<float>& pcm16k, const voice::RequestOptions& options);
    long droppedBuffers() const { return dropped_; }
    int rate() const { return rate_; }
    // What listen plays into the source for the speech, at the source's rate.
    std::vector<float> played(const std::vector<float>& pcm16k) const;

private:
    std::unique_ptr<PrivatePulseServer> server_;
    int rate_ = 0;
    long dropped_ = 0;
};

// The speech as the remote sends it: encoded at the remote's settings (Opus, CELT only,
// wideband, 20 ms packets, 32 kbit/s) into a Bluetooth capture, its packets picked out by the
// helper's frame stream and decoded by the application's frame reader and Opus decoder. The
// decoded 16 kHz audio, or false with the reason.
bool throughRemote(const std::vector<float>& pcm16k, std::vector<float>* decoded, std::string* error);

}  // namespace padlark::testing
