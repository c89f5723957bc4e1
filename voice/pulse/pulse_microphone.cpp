/*
 * Captures the microphone through the PulseAudio client library and answers status queries by
 * connecting to the server. authorizationStatus and requestAccess run probeServer on a private
 * blocking main loop, independent of any capture, with a two-second budget. start builds a Capture
 * whose threaded main loop reads mono float32 records on the library's thread. It pushes them,
 * with their rate and RMS level, into the AudioHandoff, and onHandoffAudio forwards buffers to the
 * sink while one is set. stop destroys the Capture before clearing the handoff.
 */
#include "voice/pulse/pulse_microphone.h"

#include <pulse/pulseaudio.h>

#include <QtDebug>

#include <chrono>

#include "voice/stream/opus_decoder.h"

namespace padlark::voice {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(2);

// An empty server string becomes null, which the client library treats as its default server.
const char* serverOrNull(const std::string& server) { return server.empty() ? nullptr : server.c_str(); }

// Runs the loop once, waiting at most 50 ms for something to happen. False when it failed.
bool turn(pa_mainloop* loop) {
    // The prepare timeout is in microseconds. A negative result from any of the three steps means
    // the loop failed or was told to quit.
    if (pa_mainloop_prepare(loop, 50'000) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

// Connects a context on a private blocking main loop and learns whether the server has a default
// source. Used for the status, which must not depend on a running capture.
MicAuth probeServer(const std::string& server) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return MicAuth::restricted;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "Padlark");
    MicAuth status = MicAuth::restricted;
    if (ctx && pa_context_connect(ctx, serverOrNull(server), PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        // One deadline covers both the connect and the server-info query, so the probe blocks its
        // caller for about two seconds at most, plus one 50 ms turn.
        const auto until = std::chrono::steady_clock::now() + kConnectTimeout;
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        while (std::chrono::steady_clock::now() < until) {
            state = pa_context_get_state(ctx);
            // The loop stops on ready or on any failed or terminated state. Otherwise it turns the
            // loop so the connection can advance.
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
            if (!turn(loop)) break;
        }
        if (state == PA_CONTEXT_READY) {
            struct Answer {
                bool done = false;
                bool hasSource = false;
            } answer;
            pa_operation* op = pa_context_get_server_info(
                ctx,
                [](pa_context*, const pa_server_info* info, void* data) {
                    auto* a = static_cast<Answer*>(data);
                    // A missing info or an empty default source name both count as no source,
                    // which gives restricted.
                    a->hasSource = info && info->default_source_name && *info->default_source_name;
                    a->done = true;
                },
                &answer);
            // The wait also ends when the operation finishes or is cancelled, the deadline passes
            // or the loop fails. In those cases answer keeps its defaults and the status stays
            // restricted.
            while (op && !answer.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
                   std::chrono::steady_clock::now() < until && turn(loop)) {
            }
            if (op) pa_operation_unref(op);
            status = answer.hasSource ? MicAuth::authorized : MicAuth::restricted;
        } else if (pa_context_errno(ctx) == PA_ERR_ACCESS) {
            status = MicAuth::denied;
        }
        pa_context_disconnect(ctx);
    }
    if (ctx) pa_context_unref(ctx);
    pa_mainloop_free(loop);
    return status;
}

// Carries the caller's callback and the probed status from requestAccess to the main queue as one
// heap object.
struct Answer {
    std::function<void(MicAuth)> answer;
    MicAuth status;
};

void deliverAnswer(void* ctx, std::uint64_t) {
    // Adopting the raw pointer deletes the Answer made in requestAccess once this returns, whether
    // or not a callback was given.
    std::unique_ptr<Answer> a(static_cast<Answer*>(ctx));
    if (a->answer) a->answer(a->status);
}

}  // namespace

// One running capture: a threaded main loop, its context and the record stream.
struct PulseMicrophone::Capture {
    AudioHandoff* handoff = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    ~Capture() {
        // The thread is stopped first so that no callback touches the stream or context while they
        // are released. Each member may still be null after an open that failed part way.
        if (loop) pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_threaded_mainloop_free(loop);
    }

    // Both state callbacks wake waitContext or openStream, which sleep in
    // pa_threaded_mainloop_wait, so that they re-read the state.
    static void onState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Capture*>(self)->loop, 0);
    }
    static void onStreamState(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Capture*>(self)->loop, 0);
    }
    // The client library's thread: copies what arrived into the handoff's ring.
    static void onRead(pa_stream* s, std::size_t, void* self) {
        auto* c = static_cast<Capture*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        const pa_sample_spec* spec = pa_stream_get_sample_spec(s);
        // The fallback is used when no spec is available. With PA_STREAM_FIX_RATE the spec carries
        // the source's own rate.
        const int rate = spec && spec->rate > 0 ? static_cast<int>(spec->rate) : kMicSampleRate;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // A null pointer with a nonzero size is a hole in the stream. It has no samples but
            // must still be dropped for reading to move on.
            if (data) {
                const auto* samples = static_cast<const float*>(data);
                // Frames equal samples because the stream is mono float32.
                const int frames = static_cast<int>(bytes / sizeof(float));
                c->handoff->push(samples, frames, rate, voice_level(samples, frames));
            }
            pa_stream_drop(s);
        }
    }

    bool open(const std::string& server, std::string* error) {
        loop = pa_threaded_mainloop_new();
        if (!loop) return fail(error, "cannot create the sound server main loop");
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Padlark");
        if (!context) return fail(error, "cannot create a sound server context");
        pa_context_set_state_callback(context, &Capture::onState, this);
        if (pa_context_connect(context, serverOrNull(server), PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return fail(error, pa_strerror(pa_context_errno(context)));
        // The lock is taken before the thread starts and held through both waits.
        // pa_threaded_mainloop_wait releases it while sleeping, so the state callbacks can run and
        // signal.
        pa_threaded_mainloop_lock(loop);
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_unlock(loop);
            return fail(error, "cannot start the sound server thread");
        }
        // openStream runs only once the context is ready. On either failure open returns false,
        // and destroying the Capture releases whatever was made.
        const bool ok = waitContext(error) && openStream(error);
        pa_threaded_mainloop_unlock(loop);
        return ok;
    }

    // With the loop locked.
    bool waitContext(std::string* error) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) return fail(error, pa_strerror(pa_context_errno(context)));
            pa_threaded_mainloop_wait(loop);
        }
    }

    // With the loop locked.
    bool openStream(std::string* error) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(kMicSampleRate), 1};
        stream = pa_stream_new(context, "Padlark voice typing", &format, nullptr);
        if (!stream) return fail(error, pa_strerror(pa_context_errno(context)));
        pa_stream_set_state_callback(stream, &Capture::onStreamState, this);
        pa_stream_set_read_callback(stream, &Capture::onRead, this);
        pa_buffer_attr attr;
        // -1 leaves these fields to the server. Only fragsize is set, asking with ADJUST_LATENCY
        // for reads of about kMicBufferFrames samples (4096 bytes).
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = kMicBufferFrames * sizeof(float);
        // The source's own rate: the recogniser converts it through its low-pass filter, so what
        // it hears does not depend on how the server was set to resample.
        if (pa_stream_connect_record(stream, nullptr, &attr,
                                     static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_FIX_RATE)) < 0)
            return fail(error, pa_strerror(pa_context_errno(context)));
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(state)) return fail(error, pa_strerror(pa_context_errno(context)));
            pa_threaded_mainloop_wait(loop);
        }
    }

    static bool fail(std::string* error, const char* what) {
        // error may be null. A null message, such as a missing pa_strerror text, becomes a fixed
        // text.
        if (error) *error = what ? what : "unknown sound server error";
        return false;
    }
};

PulseMicrophone::PulseMicrophone(platform::MainQueue& queue, std::string server)
    : queue_(queue), server_(std::move(server)), handoff_(queue, *this) {}

PulseMicrophone::~PulseMicrophone() { stop(); }

MicAuth PulseMicrophone::authorizationStatus() { return probeServer(server_); }

void PulseMicrophone::requestAccess(std::function<void(MicAuth)> answer) {
    // There is no permission prompt on this system; the answer is what the server allows.
    auto* a = new Answer{std::move(answer), authorizationStatus()};
    // The answer goes out through the main queue rather than being called here, even though the
    // probe has already run on this thread.
    queue_.post(platform::Task{&deliverAnswer, a, 0});
}

bool PulseMicrophone::openSettings() {
    if (openSoundSettings()) return true;
    qWarning("Padlark mic: no sound settings program is installed");
    return false;
}

bool PulseMicrophone::start(MicrophoneSink& sink, std::string* error) {
    // Any earlier capture is torn down first, so at most one runs. On failure the microphone is
    // left stopped with no sink.
    stop();
    auto capture = std::make_unique<Capture>();
    capture->handoff = &handoff_;
    if (!capture->open(server_, error)) return false;  // ~Capture tears the half-open parts down
    capture_ = std::move(capture);
    sink_ = &sink;
    return true;
}

void PulseMicrophone::stop() {
    capture_.reset();  // joins the client library's thread: nothing is pushed after this
    // The handoff is cleared only after the reading thread is gone, so no push can run during the
    // clear.
    handoff_.clear();
    sink_ = nullptr;
}

void PulseMicrophone::onHandoffAudio(PcmView buffer, float level) {
    // Buffers handed on after stop find sink_ null and are dropped.
    if (sink_) sink_->onMicrophoneAudio(buffer, level);
}

}  // namespace padlark::voice
