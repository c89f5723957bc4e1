// The application's end of the voice frame stream: reads frames (laid out in
// voicehelper/voice_wire.h) from a descriptor, decodes each Opus packet and hands on the audio
// with its loudness level. Used by the stream reader on its worker thread and by
// padlark-hci-frames on a capture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "voicehelper/voice_wire.h"

namespace padlark::voice {

class OpusDecoder;

using voicewire::kFrameHeaderBytes;
using voicewire::kMinFrameLength;

enum class StreamEnd {
    Closed,     // end of stream
    ReadError,  // a read failed
    BadLength,  // a length word below 6
};

const char* describe(StreamEnd end);

class VoiceAudioSink {
public:
    virtual ~VoiceAudioSink() = default;
    // One decoded packet: 16 kHz mono samples (valid only during the call) and their level.
    virtual void on_voice_audio(const float* pcm, int frames, float level) = 0;
};

struct StreamCounts {
    long frames = 0;     // frames read
    long oversize = 0;   // frames skipped because the packet was longer than the decoder takes
    long undecoded = 0;  // packets dropped: no decoder, or the decoder rejected them
};

// Reads frames from fd until the stream ends and returns why it ended. Packets longer than the
// decoder's limit are read past and skipped; with no decoder every packet is dropped but the
// stream is still read. Allocates nothing. counts may be null.
StreamEnd read_voice_frames(int fd, OpusDecoder* decoder, VoiceAudioSink& sink,
                            StreamCounts* counts = nullptr);

}  // namespace padlark::voice
