// padlark-hci-frames: shows what the voice helper would stream for a Bluetooth capture.
//
//   padlark-hci-frames CAPTURE.btsnoop                 voice frames on standard output
//   padlark-hci-frames CAPTURE.btsnoop --decode OUT.wav decoded audio, 16 kHz mono WAV
//
// Captures come from btmon (`btmon -w CAPTURE.btsnoop`) or any HCI snoop log in H4 form. The
// frames are made by the helper's own packet handler and decoded by the application's own
// reader and decoder, so a capture that works here works live.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_frames.h"
#include "voicehelper/btsnoop_reader.h"
#include "voicehelper/frame_stream.h"

namespace {

constexpr const char* kUsage =
    "usage: padlark-hci-frames CAPTURE.btsnoop [--decode OUT.wav]\n"
    "  Writes the voice frames the Padlark voice helper would send for the capture to standard\n"
    "  output, or with --decode decodes them and writes 16 kHz mono WAV to OUT.wav.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "padlark-hci-frames: %s\n", message.c_str());
    return 1;
}

// A capture holds no device records, so the connections it shows are all taken as the remote's;
// the rest of the helper's checks (attribute channel, voice attribute, voice shape) still apply.
class EveryDevice final : public padlark::voicehelper::RemoteDirectory {
public:
    bool is_remote(int, const std::uint8_t*) override { return true; }
};

class Collect final : public padlark::voice::VoiceAudioSink {
public:
    void on_voice_audio(const float* pcm, int frames, float) override {
        samples.insert(samples.end(), pcm, pcm + frames);
    }
    std::vector<float> samples;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace padlark;
    std::string capture, wav;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--decode") {
            if (i + 1 >= argc) return fail("--decode needs an output file\n" + std::string(kUsage));
            wav = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + arg + "\n" + kUsage);
        } else if (capture.empty()) {
            capture = arg;
        } else {
            return fail("more than one capture given\n" + std::string(kUsage));
        }
    }
    if (capture.empty()) return fail(std::string("no capture given\n") + kUsage);

    voicehelper::BtsnoopReader reader;
    std::string error;
    if (!reader.open(capture, &error)) return fail(error);

    if (wav.empty() && ::isatty(1)) {
        return fail("the voice frames are binary; redirect standard output to a file or use "
                    "--decode OUT.wav");
    }

    // The frames go where the helper would send them: standard output, or a memory file that
    // the application's reader then reads back.
    const int out = wav.empty() ? 1 : ::memfd_create("padlark-frames", MFD_CLOEXEC);
    if (out < 0) return fail(std::string("cannot make a buffer: ") + std::strerror(errno));
    EveryDevice every_device;
    voicehelper::FrameStream stream(&every_device);
    stream.begin_session(out);
    if (!reader.replay(stream, &error)) std::fprintf(stderr, "padlark-hci-frames: warning: %s\n", error.c_str());
    if (stream.client_gone()) return fail(std::string("writing the frames failed: ") + std::strerror(errno));
    if (wav.empty()) return 0;

    auto decoder = voice::OpusDecoder::create();
    if (!decoder) return fail("libopus could not make a 16 kHz mono decoder");
    ::lseek(out, 0, SEEK_SET);
    Collect audio;
    voice::StreamCounts counts;
    const voice::StreamEnd end = voice::read_voice_frames(out, decoder.get(), audio, &counts);
    ::close(out);
    if (end != voice::StreamEnd::Closed) return fail(std::string("frame stream: ") + voice::describe(end));

    audio::WavAudio pcm{voice::kVoiceSampleRate, std::move(audio.samples)};
    if (!audio::write_wav(wav, pcm, &error)) return fail(error);
    std::fprintf(stderr, "%ld packets read, %ld voice frames, %ld not decoded; %.2f s of audio in %s\n",
                 reader.packets(), counts.frames, counts.undecoded + counts.oversize,
                 static_cast<double>(pcm.samples.size()) / voice::kVoiceSampleRate, wav.c_str());
    return 0;
}
