// Any byte stream into the application's frame reader and decoder, read from a pipe as it would
// be from the helper's socket.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_frames.h"

namespace {
class Sink final : public padlark::voice::VoiceAudioSink {
public:
    void on_voice_audio(const float* pcm, int frames, float level) override {
        // Touch every sample handed on, so the sanitizers check the whole buffer.
        float sum = level;
        for (int i = 0; i < frames; ++i) sum += pcm[i];
        last = sum;
    }
    volatile float last = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto decoder = padlark::voice::OpusDecoder::create();
    const int fd = ::memfd_create("stream", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = ::write(fd, data + at, size - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    Sink sink;
    padlark::voice::read_voice_frames(fd, decoder.get(), sink);
    ::close(fd);
    return 0;
}
