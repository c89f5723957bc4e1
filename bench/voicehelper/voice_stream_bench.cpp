// Costs of the voice path: the helper's packet handler per record, Opus decoding against real
// time, and frames per second through a real local socket from handler to reader.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_frames.h"
#include "voicehelper/frame_stream.h"

namespace {

using padlark::testing::Bytes;

// One second of a tone as the remote sends it, and the records of those packets in 27-byte
// fragments.
struct Speech {
    std::vector<Bytes> packets;
    std::vector<Bytes> records;
    std::vector<Bytes> rejected;  // same sizes, but records of another type
    Speech() {
        std::vector<float> tone(16000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * std::sin(2 * M_PI * (200 + i / 40.0) * i / 16000.0);
        std::string error;
        padlark::testing::encode_voice(tone, 32000, &packets, &error);
        const Bytes link = padlark::testing::record(
            padlark::testing::le_connection_complete(0x040, padlark::testing::kRemoteAddress), 4);
        records.push_back(link);
        rejected.push_back(link);
        for (const Bytes& p : packets) {
            const Bytes l2cap = padlark::testing::l2cap_frame(
                padlark::testing::att_notification(0x23, padlark::testing::voice_value(1, p)));
            for (const Bytes& acl : padlark::testing::acl_fragments(0x040, l2cap, 27)) {
                records.push_back(padlark::testing::record(acl));
                rejected.push_back(padlark::testing::record(acl, 2));
            }
        }
    }
};

const Speech& speech() {
    static const Speech s;
    return s;
}

void run_records(benchmark::State& state, const std::vector<Bytes>& records) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    padlark::testing::AddressDirectory remotes;
    padlark::voicehelper::FrameStream stream(&remotes);
    stream.begin_session(null);
    for (auto _ : state) {
        for (const Bytes& r : records) stream.on_record(r.data(), r.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(records.size()));
    ::close(null);
}

// Voice fragments that complete into frames written to /dev/null.
void BM_HandlerAcceptedRecord(benchmark::State& state) { run_records(state, speech().records); }
BENCHMARK(BM_HandlerAcceptedRecord);

// Records of other types, turned away by the first byte tests.
void BM_HandlerRejectedRecord(benchmark::State& state) { run_records(state, speech().rejected); }
BENCHMARK(BM_HandlerRejectedRecord);

void BM_OpusDecode(benchmark::State& state) {
    auto decoder = padlark::voice::OpusDecoder::create();
    float pcm[padlark::voice::kDecodeCapacityFrames];
    const auto& packets = speech().packets;
    for (auto _ : state) {
        for (const Bytes& p : packets)
            benchmark::DoNotOptimize(decoder->decode(p.data(), p.size(), pcm, padlark::voice::kDecodeCapacityFrames));
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * packets.size() * 0.020;
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(packets.size()));
}
BENCHMARK(BM_OpusDecode);

class Count final : public padlark::voice::VoiceAudioSink {
public:
    void on_voice_audio(const float*, int, float) override { ++frames; }
    std::atomic<long> frames{0};
};

// Handler writes frames into a local stream socket; the application's reader on another thread
// reads them back (decode = 1: and decodes them).
void BM_SocketFrames(benchmark::State& state) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    padlark::testing::AddressDirectory remotes;
    padlark::voicehelper::FrameStream stream(&remotes);
    stream.begin_session(sv[0]);
    auto decoder = padlark::voice::OpusDecoder::create();
    padlark::voice::StreamCounts counts;
    Count sink;
    std::atomic<long> read_frames{0};
    std::thread reader([&] {
        padlark::voice::read_voice_frames(sv[1], state.range(0) ? decoder.get() : nullptr, sink, &counts);
    });
    const auto& records = speech().records;
    long sent = 0;
    for (auto _ : state) {
        for (const Bytes& r : records) stream.on_record(r.data(), r.size());
        sent += static_cast<long>(speech().packets.size());
    }
    ::shutdown(sv[0], SHUT_WR);
    reader.join();
    ::close(sv[0]);
    ::close(sv[1]);
    if (counts.frames != sent) state.SkipWithError("frames were lost");
    state.counters["frames"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SocketFrames)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
