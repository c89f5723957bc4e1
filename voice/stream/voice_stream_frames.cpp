/*
 * Reads length-prefixed voice frames from a descriptor until it closes or fails, decodes each
 * packet and passes the samples and their level to the sink. read_exactly loops over short reads
 * and interrupted calls, and ended turns its Closed or Error result into the StreamEnd that
 * read_voice_frames returns. Every frame's bytes are consumed even when the packet is skipped, so
 * the next length word is always read from the right place.
 */
#include "voice/stream/voice_stream_frames.h"

#include <unistd.h>

#include <cerrno>

#include "voice/stream/opus_decoder.h"

namespace padlark::voice {

namespace {

enum class Read { Ok, Closed, Error };

// Returns Ok only after all count bytes have arrived; a zero-byte read partway through still
// counts as Closed.
Read read_exactly(int fd, std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::read(fd, out, count);
        if (n == 0) return Read::Closed;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Read::Error;
        }
        out += n;
        count -= static_cast<std::size_t>(n);
    }
    return Read::Ok;
}

StreamEnd ended(Read r) { return r == Read::Closed ? StreamEnd::Closed : StreamEnd::ReadError; }

}  // namespace

const char* describe(StreamEnd end) {
    switch (end) {
        case StreamEnd::Closed:
            return "end of stream";
        case StreamEnd::ReadError:
            return "read error";
        case StreamEnd::BadLength:
            return "frame length below 6";
    }
    return "?";
}

StreamEnd read_voice_frames(int fd, OpusDecoder* decoder, VoiceAudioSink& sink,
                            StreamCounts* counts) {
    StreamCounts local;
    // With counts null the tallies go to a local copy, so the loop below never checks for null.
    StreamCounts& c = counts ? *counts : local;
    std::uint8_t body[kFrameHeaderBytes + kMaxOpusPacketBytes];
    float pcm[kDecodeCapacityFrames];
    for (;;) {
        std::uint8_t word[voicewire::kFrameLengthBytes];
        if (Read r = read_exactly(fd, word, sizeof word); r != Read::Ok) return ended(r);
        // The length is little-endian: the bytes 0x10, 0x02 give 0x0210 = 528.
        const std::size_t k = static_cast<std::size_t>(word[0] | (word[1] << 8));
        if (k < kMinFrameLength) return StreamEnd::BadLength;

        // Never copy more than the decoder takes: read the rest of a longer frame into the same
        // buffer and throw it away.
        const std::size_t keep = k < sizeof body ? k : sizeof body;
        if (Read r = read_exactly(fd, body, keep); r != Read::Ok) return ended(r);
        for (std::size_t left = k - keep; left > 0;) {
            const std::size_t step = left < sizeof body ? left : sizeof body;
            if (Read r = read_exactly(fd, body, step); r != Read::Ok) return ended(r);
            left -= step;
        }
        ++c.frames;
        // The whole frame has been read by now, so skipping only needs a continue.
        if (k - kFrameHeaderBytes > kMaxOpusPacketBytes) {
            ++c.oversize;
            continue;
        }
        // A positive result is the number of decoded frames in pcm; zero or below, or no decoder,
        // counts as undecoded.
        const int n = decoder ? decoder->decode(body + kFrameHeaderBytes, k - kFrameHeaderBytes,
                                                pcm, kDecodeCapacityFrames)
                              : 0;
        if (n <= 0) {
            ++c.undecoded;
            continue;
        }
        sink.on_voice_audio(pcm, n, voice_level(pcm, n));
    }
}

}  // namespace padlark::voice
