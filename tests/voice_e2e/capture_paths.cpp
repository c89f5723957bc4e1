/*
 * Sends speech through two real capture paths for the end-to-end tests. MicrophonePath controls a
 * private PulseAudio server. played pads the speech and resamples it to the source's rate. listen
 * opens a recognition request, records the source through PulseMicrophone into that request while
 * a thread writes the samples into the source, then ends the audio and waits for the final
 * outcome. throughRemote builds a Bluetooth capture of Opus-encoded speech, replays it through the
 * helper's frame stream into an in-memory file, then reads and decodes those frames with the
 * application's reader. It fails if any packet is lost or not decoded. played and listen use the
 * rate that start stores.
 */
#include "tests/voice_e2e/capture_paths.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/voice_e2e/e2e_fixture.h"
#include "tests/voicehelper/fixture/capture_builder.h"
#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/pulse/pulse_microphone.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_frames.h"
#include "voicehelper/btsnoop_reader.h"
#include "voicehelper/frame_stream.h"

namespace padlark::testing {

namespace {

using Collector = tools::OutcomeCollector;

// What the controller does with microphone buffers while the button is held.
class IntoRequest final : public voice::MicrophoneSink {
public:
    // The request is held by reference; in listen it is declared before the sink, so it outlives
    // it.
    explicit IntoRequest(voice::RecognitionRequest& request) : request_(request) {}
    void onMicrophoneAudio(voice::PcmView buffer, float) override {
        request_.append(buffer);
        // Counts the frames delivered so far; listen compares this count with the played sample
        // count to know when everything has arrived.
        frames += buffer.frames;
    }
    long frames = 0;

private:
    voice::RecognitionRequest& request_;
};

// Runs the queue in 200 ms steps until the collector reports a finished outcome or two minutes
// pass. It returns in either case, and the caller reads whatever outcome there is.
void waitForFinal(const Collector& collector, tools::WaitingQueue& queue) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!collector.outcome.finished && std::chrono::steady_clock::now() < until) queue.runOnce(200);
}

class Decoded final : public voice::VoiceAudioSink {
public:
    // Samples are appended as they come, one float per frame, so the result is the whole decoded
    // stream in order.
    void on_voice_audio(const float* pcm, int frames, float) override { samples.insert(samples.end(), pcm, pcm + frames); }
    std::vector<float> samples;
};

}  // namespace

MicrophonePath::MicrophonePath() : server_(std::make_unique<PrivatePulseServer>()) {}
MicrophonePath::~MicrophonePath() = default;

bool MicrophonePath::start(int rate, std::string* error) {
    rate_ = rate;
    return server_->start(error, rate);
}

std::vector<float> MicrophonePath::played(const std::vector<float>& pcm16k) const {
    // 16000 * 3 / 10 = 4800 zero samples, which is 0.3 s at 16 kHz; 16000 / 2 = 8000 zeros after
    // the speech is 0.5 s. The padded audio is then resampled, so at 48000 Hz it has three times
    // as many samples.
    std::vector<float> paused(16000 * 3 / 10, 0.0f);
    paused.insert(paused.end(), pcm16k.begin(), pcm16k.end());
    paused.insert(paused.end(), 16000 / 2, 0.0f);
    return resample(paused, 16000, rate_);
}

tools::ListenOutcome MicrophonePath::listen(voice::SpeechRecognizer& recognizer, tools::WaitingQueue& queue,
                                            const std::vector<float>& pcm16k, const voice::RequestOptions& options) {
    const std::vector<float> played = this->played(pcm16k);

    auto collector = std::make_shared<Collector>();
    std::unique_ptr<voice::RecognitionRequest> request = recognizer.makeRequest();
    request->options = options;
    // The task is started before any audio flows, so the request receives the microphone buffers
    // from the first one on.
    std::unique_ptr<voice::RecognitionTask> task = recognizer.recognize(*request, collector);
    voice::PulseMicrophone mic(queue, server_->server());
    IntoRequest sink(*request);
    std::string error;
    // If the microphone cannot start, the outcome carries only the error, and finished keeps its
    // default.
    if (!mic.start(sink, &error)) {
        tools::ListenOutcome failed;
        failed.error = "microphone: " + error;
        return failed;
    }
    // Writing into the fifo blocks while the server is not reading, so playing runs on its own
    // thread. This thread keeps running the queue, which is what delivers the microphone buffers.
    std::thread player([&] { server_->play(played); });
    // The source plays in real time; a second more than the audio is plenty.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(1000 + static_cast<long>(played.size()) * 1000 / rate_);
    // The deadline is the audio's length plus one second: 96000 samples at 48000 Hz give 1000 +
    // 2000 = 3000 ms.
    while (sink.frames < static_cast<long>(played.size()) && std::chrono::steady_clock::now() < until)
        queue.runOnce(20);
    player.join();
    // Capture stops only after the player has written everything, and the dropped buffers are read
    // from the stopped microphone. endAudio follows, so the recogniser gets no more audio once it
    // is told the audio has ended.
    mic.stop();
    dropped_ += mic.droppedBuffers();
    request->endAudio();
    waitForFinal(*collector, queue);
    // The task is released and the queue drained with zero-timeout runs until none is left, so no
    // pending callback outlives this call.
    task.reset();
    while (queue.runOnce(0)) {
    }
    // Audio that arrives late is reported on stderr but does not fail the call; the outcome is
    // returned anyway.
    if (sink.frames < static_cast<long>(played.size()))
        std::fprintf(stderr, "microphone: %ld of %zu frames arrived in time\n", sink.frames, played.size());
    return collector->outcome;
}

bool throughRemote(const std::vector<float>& pcm16k, std::vector<float>* decoded, std::string* error) {
    VoiceCapture capture;
    if (!make_voice_capture(pcm16k, VoiceCaptureOptions{}, &capture, error)) return false;
    // fmemopen reads the capture's bytes as a FILE without writing them to disk.
    std::FILE* file = ::fmemopen(capture.btsnoop.data(), capture.btsnoop.size(), "rb");
    voicehelper::BtsnoopReader reader;
    if (!file || !reader.open_stream(file, "remote speech", error)) return false;
    // Only the remote's connection is a remote; the capture's other device is not voice.
    AddressDirectory remotes;
    voicehelper::FrameStream stream(&remotes);
    // An anonymous in-memory file receives the frames the stream picks out; the reader later reads
    // them back from it.
    const int frames = ::memfd_create("padlark-eval-frames", MFD_CLOEXEC);
    if (frames < 0) {
        *error = "cannot make a buffer for the frames";
        return false;
    }
    stream.begin_session(frames);
    const bool replayed = reader.replay(stream, error);
    auto decoder = voice::OpusDecoder::create();
    Decoded audio;
    voice::StreamCounts counts;
    voice::StreamEnd end = voice::StreamEnd::ReadError;
    if (replayed && decoder && !stream.client_gone()) {
        ::lseek(frames, 0, SEEK_SET);
        end = voice::read_voice_frames(frames, decoder.get(), audio, &counts);
    }
    ::close(frames);
    // The descriptor has already been closed at this point, so no return path leaks it.
    if (!replayed) return false;
    // Success requires a clean Closed end, no undecoded or oversize frames, and exactly one frame
    // read per Opus packet encoded into the capture.
    if (end != voice::StreamEnd::Closed || counts.undecoded || counts.oversize ||
        counts.frames != static_cast<long>(capture.opus_packets.size())) {
        *error = "the frame stream lost packets: " + std::to_string(counts.frames) + " of " +
                 std::to_string(capture.opus_packets.size()) + " read, " +
                 std::to_string(counts.undecoded + counts.oversize) + " not decoded";
        return false;
    }
    *decoded = std::move(audio.samples);
    return true;
}

}  // namespace padlark::testing
