// The connection to the voice helper: connects to its socket when the helper's service is
// enabled, reads and decodes frames on the serial worker "padlark.voice.io", and after the
// stream ends tells its owner when to try again.
//
// Threads: connect, disconnect and the accessors are main-thread calls; owner callbacks marked
// "main" run there too (through the main queue), on_voice_audio runs on the worker. The main
// queue's post must be callable from any thread.
//
// A descriptor is closed only after its read loop has finished with it, on the main thread, so
// a read can never land on a number that has meanwhile been reused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "voice/stream/voice_stream_frames.h"
#include "voice/stream/voice_stream_worker.h"
#include "voicehelper/voice_wire.h"

namespace padlark::voice {

class HelperService;
class OpusDecoder;

inline constexpr const char* kVoiceSocketPath = voicewire::kSocketPath;
inline constexpr const char* kVoiceIoQueueName = "padlark.voice.io";
inline constexpr double kRetryAfterFailedConnectMs = 5000;
inline constexpr double kRetryAfterStreamEndMs = 3000;

class VoiceStreamOwner : public VoiceAudioSink {
public:
    // on_voice_audio (worker thread): one decoded packet and its level; the owner marshals it.
    // Main thread: `connected` changed.
    virtual void on_voice_connected(bool connected) = 0;
    // Main thread: time to look at the connected remotes again (and reconnect if still wanted).
    virtual void on_voice_retry() = 0;
};

class VoiceStreamReader {
public:
    // decoder may be null: frames are then read and dropped.
    VoiceStreamReader(HelperService& service, platform::MainQueue& queue, VoiceStreamOwner& owner,
                      std::unique_ptr<OpusDecoder> decoder,
                      std::string socket_path = kVoiceSocketPath);
    ~VoiceStreamReader();
    VoiceStreamReader(const VoiceStreamReader&) = delete;
    VoiceStreamReader& operator=(const VoiceStreamReader&) = delete;

    // Opens the helper socket if the service is enabled and no socket is open. A failed
    // connection asks for a retry 5 s later.
    void connect();
    // Shuts the connection down (the read loop ends and nothing more is fed); no retry.
    void disconnect();

    int sock() const { return sock_; }
    bool connected() const { return connected_; }
    bool has_decoder() const { return decoder_ != nullptr; }

private:
    struct Link;
    static void on_stream_end(void* link, std::uint64_t arg);
    static void on_retry(void* self, std::uint64_t);
    void read_loop(int fd, std::uint32_t generation);
    void stream_ended(int fd, std::uint32_t generation);
    void schedule_retry(double delay_ms);
    void set_connected(bool connected);

    HelperService& service_;
    platform::MainQueue& queue_;
    VoiceStreamOwner& owner_;
    std::unique_ptr<OpusDecoder> decoder_;
    std::string socket_path_;

    int sock_ = -1;
    bool connected_ = false;
    std::uint32_t generation_ = 0;  // which connection sock_ is
    platform::TimerId retry_ = 0;
    Link* link_;
    std::unique_ptr<SerialWorker> io_;
};

}  // namespace padlark::voice
