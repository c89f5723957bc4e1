// The per-packet paths allocate nothing: the helper's packet handler and the application's
// frame reader with its decoder. Every operator new in this program is counted.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tests/voicehelper/fixture/voice_fixture.h"
#include "voice/stream/opus_decoder.h"
#include "voice/stream/voice_stream_frames.h"
#include "voicehelper/frame_stream.h"

namespace {
// Counts every call to the replaced operator new in the whole program. It is atomic because
// allocations may come from more than one thread.
std::atomic<long> g_allocations{0};
}

// A zero-size request still asks malloc for one byte, because operator new must return a distinct
// non-null pointer. A malloc failure throws, as the standard form does.
void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Frees what the counting operator new took from malloc; the plain and sized forms must both match
// it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace padlark::voicehelper {
namespace {

using testing::Bytes;

// Builds the capture records. A connection event comes first so the remote's link is known. Then
// each packet's notification is split into 27-byte ACL fragments, each followed by a copy with a
// different type byte that the handler must reject.
std::vector<Bytes> speech_records(std::vector<Bytes>* packets) {
    std::vector<float> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(2 * M_PI * 220 * i / 16000.0);
    std::string error;
    EXPECT_TRUE(testing::encode_voice(tone, 32000, packets, &error)) << error;
    std::vector<Bytes> records{testing::record(testing::le_connection_complete(0x040, testing::kRemoteAddress), 4)};
    for (const Bytes& p : *packets) {
        const Bytes l2cap = testing::l2cap_frame(testing::att_notification(0x23, testing::voice_value(1, p)));
        for (const Bytes& acl : testing::acl_fragments(0x040, l2cap, 27)) records.push_back(testing::record(acl));
        // Something else on the link, rejected by its type byte.
        records.push_back(testing::record(testing::acl_packet(0x040, 2, l2cap), 2));
    }
    return records;
}

TEST(Allocations, NoneInThePacketHandler) {
    std::vector<Bytes> packets;
    const std::vector<Bytes> records = speech_records(&packets);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    testing::AddressDirectory remotes;
    FrameStream stream(&remotes);
    stream.begin_session(null);
    // Read after the records, the stream and the session are set up, so only allocations made
    // while handling records count.
    const long before = g_allocations.load();
    ASSERT_GT(before, 0);  // the counter sees this program's allocations
    // Twenty passes over the same records, so any allocation per packet would show up many times
    // over.
    for (int round = 0; round < 20; ++round)
        for (const Bytes& r : records) stream.on_record(r.data(), r.size());
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_FALSE(stream.client_gone());
    ::close(null);
}

class Discard final : public voice::VoiceAudioSink {
public:
    void on_voice_audio(const float*, int frames, float) override { total += frames; }
    long total = 0;
};

TEST(Allocations, NoneInTheFrameReaderAndDecoder) {
    std::vector<Bytes> packets;
    const std::vector<Bytes> records = speech_records(&packets);
    const int frames = ::memfd_create("frames", MFD_CLOEXEC);
    testing::AddressDirectory remotes;
    FrameStream stream(&remotes);
    stream.begin_session(frames);
    for (const Bytes& r : records) stream.on_record(r.data(), r.size());
    ::lseek(frames, 0, SEEK_SET);

    auto decoder = voice::OpusDecoder::create();
    ASSERT_NE(decoder, nullptr);
    Discard sink;
    // The decoder and sink already exist at this point, so only reading and decoding are measured.
    const long before = g_allocations.load();
    EXPECT_EQ(voice::read_voice_frames(frames, decoder.get(), sink), voice::StreamEnd::Closed);
    EXPECT_EQ(g_allocations.load() - before, 0);
    // Each packet decodes to 320 frames, so the total also shows that no frame was lost.
    EXPECT_EQ(sink.total, static_cast<long>(packets.size()) * 320);
    ::close(frames);
}

}  // namespace
}  // namespace padlark::voicehelper
