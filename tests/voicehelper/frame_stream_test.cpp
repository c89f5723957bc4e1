// Packet records in, voice frames out: the acceptance rules of the frame stream, case by case.
#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "tests/voicehelper/fixture/capture_builder.h"
#include "voicehelper/frame_stream.h"

namespace padlark::voicehelper {
namespace {

using testing::Bytes;
using testing::acl_fragments;
using testing::acl_packet;
using testing::l2cap_frame;
using testing::record;
using testing::kRemoteAddress;
using testing::kOtherAddress;
using testing::le_connection_complete;
using testing::connection_complete;
using testing::disconnection_complete;

// Wraps an event as a record of type 4 on the given controller. `records_of` instead uses
// `record`'s default type and controller.
Bytes event(const Bytes& e, int controller = 0) { return record(e, 4, controller); }

// An attribute PDU carrying a voice value: opcode, attribute handle, 4 header bytes, L, then L
// Opus bytes starting with `toc`, then `extra` trailing bytes.
Bytes voice_pdu(int l, std::uint8_t toc = 0xB8, int extra = 0, std::uint8_t opcode = 0x1B,
                int opus_bytes = -1) {
    // Byte 0 is the opcode and bytes 1–2 are the attribute handle, which the test below changes
    // through byte 1. Then come four header bytes and the length byte L. The cast keeps only the
    // low 8 bits of L.
    Bytes b{opcode, 0x23, 0x00, 0x10, 0x20, 0x30, 0x40, static_cast<std::uint8_t>(l)};
    // `opus_bytes` lets the body be shorter than L claims, which is what the "value shorter than L
    // + 5" case needs.
    const int n = opus_bytes < 0 ? l : opus_bytes;
    for (int i = 0; i < n; ++i) b.push_back(i == 0 ? toc : static_cast<std::uint8_t>(i * 7));
    for (int i = 0; i < extra; ++i) b.push_back(0xEE);
    return b;
}

// The frame the helper should write for a PDU: K = L + 5, then the value's first K bytes.
Bytes frame_of(const Bytes& pdu) {
    // K covers the four header bytes, the length byte and L Opus bytes, copied from offset 3 just
    // past the opcode and attribute handle. For example, L = 1 gives K = 6 and the frame {6, 0,
    // 0x10, 0x20, 0x30, 0x40, 1, 0xB8}.
    const int k = pdu[7] + 5;
    Bytes f{static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8)};
    f.insert(f.end(), pdu.begin() + 3, pdu.begin() + 3 + k);
    return f;
}

std::vector<Bytes> records_of(const std::vector<Bytes>& acls) {
    std::vector<Bytes> out;
    for (const Bytes& a : acls) out.push_back(record(a));
    return out;
}

// Wraps the PDU in an L2CAP frame and cuts it into ACL fragments of `size`. Each fragment becomes
// a record.
std::vector<Bytes> fragmented(std::uint16_t handle, const Bytes& pdu, int size) {
    return records_of(acl_fragments(handle, l2cap_frame(pdu), size));
}

// Joins record lists in the order given.
std::vector<Bytes> cat(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes cat_bytes(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class FrameStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        // A non-blocking read end lets `written()` stop at EAGAIN once the pipe is drained.
        ASSERT_EQ(::fcntl(pipe_[0], F_SETFL, O_NONBLOCK), 0);
        ::fcntl(pipe_[1], F_SETPIPE_SZ, 1 << 20);
        begin();
    }
    // A new session in which the links these tests use are the remote's.
    void begin() {
        stream_.begin_session(pipe_[1]);
        for (int h : {0x040, 0x041, 0x123, 0x124, 0x125, 0xFFF}) feed({event(le_connection_complete(h, kRemoteAddress))});
    }
    void TearDown() override {
        // A test may already have closed the read end and set it to -1.
        if (pipe_[0] >= 0) ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    void feed(const std::vector<Bytes>& records) {
        for (const Bytes& r : records) stream_.on_record(r.data(), r.size());
    }
    // Reads until `read` returns 0 or fails with EAGAIN, which returns everything written so far.
    Bytes written() {
        Bytes out;
        std::uint8_t buf[4096];
        for (ssize_t n; (n = ::read(pipe_[0], buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
        return out;
    }

    int pipe_[2] = {-1, -1};
    testing::AddressDirectory remotes_;
    // Declared after `remotes_`, so the directory it points to is constructed first.
    FrameStream stream_{&remotes_};
};

struct Case {
    const char* name;
    std::vector<Bytes> records;
    Bytes frames;
};

TEST_F(FrameStreamTest, RecordsToFrames) {
    const Bytes v80 = voice_pdu(80);
    const Bytes v1 = voice_pdu(1);
    const Bytes v40 = voice_pdu(40);
    const Bytes v_tail = voice_pdu(20, 0xB8, 9);
    // 8 bytes of PDU header plus 200 Opus bytes plus 816 trailing bytes make 1024.
    const Bytes big = voice_pdu(200, 0xB8, 1024 - 208);  // exactly 1024 bytes of L2CAP payload
    // One trailing byte more makes 1025.
    const Bytes too_big = voice_pdu(200, 0xB8, 1025 - 208);
    const auto a = fragmented(0x040, v80, 27);
    const auto b = fragmented(0x041, v40, 27);
    std::vector<Bytes> interleaved;
    // Alternates a0, b0, a1, b1, ..., and the longer list's remaining fragments follow alone.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size()) interleaved.push_back(a[i]);
        if (i < b.size()) interleaved.push_back(b[i]);
    }
    // The whole L2CAP frame of `v80`, cut after 30 bytes. The two parts are sent as separate ACL
    // packets with chosen boundary flags.
    const Bytes first_part = l2cap_frame(v80);
    const Bytes head(first_part.begin(), first_part.begin() + 30);
    const Bytes rest(first_part.begin() + 30, first_part.end());

    // As the case names show, boundary flags 0 and 2 start a packet, 1 continues one, and 3 is not
    // taken as part of the packet.
    const std::vector<Case> cases = {
        {"one voice notification in one fragment", fragmented(0x040, v80, 1000), frame_of(v80)},
        {"L = 1 gives a length word of 6 and a 6-byte body", fragmented(0x040, v1, 1000),
         Bytes{6, 0, 0x10, 0x20, 0x30, 0x40, 1, 0xB8}},
        {"bytes after the Opus packet are not sent", fragmented(0x040, v_tail, 1000), frame_of(v_tail)},
        {"fragments of 27 bytes are put back together", fragmented(0x040, v80, 27), frame_of(v80)},
        // The first fragment must hold the whole L2CAP header; after it, any size goes.
        {"fragments of 4 bytes are put back together", fragmented(0x040, v80, 4), frame_of(v80)},
        {"a first fragment cut inside the L2CAP header is ignored", fragmented(0x040, v80, 3), {}},
        {"a first fragment with boundary flag 00 starts a packet",
         records_of({acl_packet(0x040, 0, l2cap_frame(v80))}), frame_of(v80)},
        {"two handles interleaving fragments", interleaved,
         // b is shorter, so it completes first
         cat_bytes({frame_of(v40), frame_of(v80)})},
        {"exactly 1024 bytes of payload", fragmented(0x040, big, 100), frame_of(big)},
        {"1025 bytes of payload overflow the slot", fragmented(0x040, too_big, 100), {}},
        {"overflow, then the rest of that packet arrives",
         cat({fragmented(0x040, too_big, 1000), records_of({acl_packet(0x040, 1, Bytes(30, 0))})}),
         {}},
        {"a record of 16 bytes", {Bytes(16, 0)}, {}},
        {"a record of another type", {record(acl_packet(0x040, 2, l2cap_frame(v80)), 2)}, {}},
        {"an L2CAP payload of 8 bytes", fragmented(0x040, Bytes{0x1B, 0, 0, 1, 2, 3, 4, 1}, 1000), {}},
        {"opcode other than notification", fragmented(0x040, voice_pdu(10, 0xB8, 0, 0x1D), 1000), {}},
        {"length byte 0", fragmented(0x040, voice_pdu(0, 0xB8, 4), 1000), {}},
        {"first Opus byte not 0xB8", fragmented(0x040, voice_pdu(10, 0x78), 1000), {}},
        {"value shorter than L + 5", fragmented(0x040, voice_pdu(10, 0xB8, 0, 0x1B, 9), 1000), {}},
        {"a continuation for an idle handle", records_of({acl_packet(0x040, 1, rest)}), {}},
        {"a continuation with boundary flag 11 is not part of the packet",
         records_of({acl_packet(0x040, 2, head), acl_packet(0x040, 3, rest)}), {}},
        {"a flag-11 fragment leaves the collection as it was",
         records_of({acl_packet(0x040, 2, head), acl_packet(0x040, 3, rest), acl_packet(0x040, 1, rest)}),
         frame_of(v80)},
        {"a first fragment of 20 bytes leaves the collection as it was",
         // 12 + 1 + 4 + 3 bytes: too short for the L2CAP header.
         records_of({acl_packet(0x040, 2, head), acl_packet(0x040, 2, Bytes{0x50, 0x00, 0x04}),
                     acl_packet(0x040, 1, rest)}),
         frame_of(v80)},
        {"a new first fragment drops the collection in progress",
         cat({records_of({acl_packet(0x040, 2, head)}), fragmented(0x040, v40, 1000),
              records_of({acl_packet(0x040, 1, rest)})}),
         frame_of(v40)},
        {"handles are 12 bits; broadcast bits do not matter",
         records_of({acl_packet(0xFFF, 2, l2cap_frame(v1))}), frame_of(v1)},
    };

    // `begin()` before each case clears the previous case's half-collected packets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        feed(c.records);
        EXPECT_EQ(written(), c.frames);
    }
}

// Only attribute notifications on the voice attribute of a remote's link are voice, whatever the
// bytes look like: every case sends the same voice-shaped notification (or a variant) and only
// the remote's voice attribute gets a frame through. Everything else is counted as dropped.
TEST_F(FrameStreamTest, OnlyTheRemotesVoiceAttributePasses) {
    const Bytes v = voice_pdu(40);
    Bytes v27 = voice_pdu(40);
    // Byte 1 is the low byte of the attribute handle.
    v27[1] = 0x27;  // the same value on another attribute
    struct LinkCase {
        const char* name;
        std::vector<Bytes> records;
        Bytes frames;
        std::uint64_t dropped;
    };
    // Sends the PDU on `channel` of `handle` as 27-byte fragments in type-3 records for
    // `controller`. A 40-byte voice PDU gives 52 bytes and so two fragments.
    auto on = [](int handle, const Bytes& pdu, std::uint16_t channel = 4, int controller = 0) {
        std::vector<Bytes> out;
        for (const Bytes& a : acl_fragments(static_cast<std::uint16_t>(handle), l2cap_frame(pdu, channel), 27))
            out.push_back(record(a, 3, controller));
        return out;
    };
    const Bytes remote_link = event(le_connection_complete(0x040, kRemoteAddress));
    // The expected counts show two places where data is dropped. On a link that is not the
    // remote's, each of the 2 fragments counts. On the remote's link, a completed packet on the
    // wrong channel, attribute or opcode counts once.
    const std::vector<LinkCase> cases = {
        {"the remote's link, attribute channel", cat({{remote_link}, on(0x040, v)}), frame_of(v), 0},
        {"a link made over BR/EDR to the remote",
         cat({{event(connection_complete(0x040, kRemoteAddress))}, on(0x040, v)}), frame_of(v), 0},
        {"signalling channel 0x0001", cat({{remote_link}, on(0x040, v, 0x0001)}), {}, 1},
        {"security manager channel 0x0006", cat({{remote_link}, on(0x040, v, 0x0006)}), {}, 1},
        {"a dynamic channel 0x0040", cat({{remote_link}, on(0x040, v, 0x0040)}), {}, 1},
        {"another device's link", cat({{event(le_connection_complete(0x041, kOtherAddress))}, on(0x041, v)}), {}, 2},
        {"a link no event announced", on(0x041, v), {}, 2},
        {"a link that failed to connect",
         cat({{event(le_connection_complete(0x040, kRemoteAddress, 0x3E))}, on(0x040, v)}), {}, 2},
        {"the remote's address on a controller that does not know it",
         cat({{event(le_connection_complete(0x040, kRemoteAddress), 1)}, on(0x040, v, 4, 1)}), {}, 2},
        {"a controller index past the table",
         cat({{event(le_connection_complete(0x040, kRemoteAddress), 300)}, on(0x040, v, 4, 300)}), {}, 2},
        {"the remote's handle after it disconnected, reused by another device",
         cat({{remote_link, event(disconnection_complete(0x040)),
               event(le_connection_complete(0x040, kOtherAddress))},
              on(0x040, v)}),
         {}, 2},
        {"the first voice attribute holds for the link",
         cat({{remote_link}, on(0x040, v), on(0x040, v27), on(0x040, v)}), cat_bytes({frame_of(v), frame_of(v)}), 1},
        {"each remote link learns its own voice attribute",
         cat({{remote_link, event(le_connection_complete(0x041, kRemoteAddress))}, on(0x040, v), on(0x041, v27)}),
         cat_bytes({frame_of(v), frame_of(v27)}), 0},
        {"an attribute indication on the remote's link", cat({{remote_link}, on(0x040, voice_pdu(40, 0xB8, 0, 0x1D))}),
         {}, 1},
    };
    // Only `begin_session` runs here, because each case announces its own links. Drops are
    // measured as a difference, so the counter need not reset with the session.
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        stream_.begin_session(pipe_[1]);
        const std::uint64_t before = stream_.dropped();
        feed(c.records);
        EXPECT_EQ(written(), c.frames);
        EXPECT_EQ(stream_.dropped() - before, c.dropped);
    }
}

TEST_F(FrameStreamTest, SlotsGoIdleAfterCompletionAndOverflow) {
    // A 292-byte body gives a 300-byte L2CAP payload in two fragments. The length byte wraps to
    // 36.
    feed(fragmented(0x123, voice_pdu(300 - 8, 0xB8, 0), 200));
    EXPECT_EQ(stream_.slot(0x123).expected, 0);
    // 8 + 200 + 900 = 1108 bytes exceeds 1024, so the slot overflows and goes idle.
    feed(fragmented(0x124, voice_pdu(200, 0xB8, 900), 300));
    EXPECT_EQ(stream_.slot(0x124).expected, 0);
    const Bytes pdu = l2cap_frame(voice_pdu(80));
    feed(records_of({acl_packet(0x125, 2, Bytes(pdu.begin(), pdu.begin() + 20))}));
    // `expected` is the L2CAP length, 8 + 80 = 88. `received` counts payload bytes after the
    // 4-byte header: 20 - 4 = 16.
    EXPECT_EQ(stream_.slot(0x125).expected, 88);
    EXPECT_EQ(stream_.slot(0x125).received, 16);
}

TEST_F(FrameStreamTest, NothingIsTouchedWithoutAClient) {
    // With no client descriptor, even a valid first fragment starts no collection.
    stream_.set_client_fd(-1);
    const Bytes pdu = l2cap_frame(voice_pdu(80));
    feed(records_of({acl_packet(0x040, 2, Bytes(pdu.begin(), pdu.begin() + 20))}));
    EXPECT_EQ(stream_.slot(0x040).expected, 0);
    EXPECT_TRUE(written().empty());
}

TEST_F(FrameStreamTest, BeginSessionForgetsHalfCollectedPackets) {
    const Bytes pdu = l2cap_frame(voice_pdu(80));
    feed(records_of({acl_packet(0x040, 2, Bytes(pdu.begin(), pdu.begin() + 40))}));
    // The new session forgets the 40 bytes collected so far, so the continuation then finds an
    // idle slot.
    begin();
    feed(records_of({acl_packet(0x040, 1, Bytes(pdu.begin() + 40, pdu.end()))}));
    EXPECT_TRUE(written().empty());
}

TEST_F(FrameStreamTest, AFailedWriteMarksTheClientGone) {
    EXPECT_FALSE(stream_.client_gone());
    ::close(pipe_[0]);
    pipe_[0] = -1;
    feed(fragmented(0x040, voice_pdu(80), 1000));
    EXPECT_TRUE(stream_.client_gone());
    // A new session clears the gone flag.
    stream_.begin_session(pipe_[1]);
    EXPECT_FALSE(stream_.client_gone());
}

// Over a packet socket every write is one message, so the messages show how the frames were
// written: each frame whole, in a single write, for every length the stream allows.
TEST(FrameStreamWrites, EachFrameIsOneWrite) {
    int sv[2];
    // SOCK_SEQPACKET keeps message boundaries, so one `recv` returns exactly one write.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    testing::AddressDirectory remotes;
    FrameStream stream(&remotes);
    stream.begin_session(sv[1]);
    const Bytes link = event(le_connection_complete(0x040, kRemoteAddress));
    stream.on_record(link.data(), link.size());
    for (int l : {1, 80, 255}) {
        SCOPED_TRACE(l);
        // The 3 trailing bytes must not appear in the frame. The largest frame, at L = 255, is 262
        // bytes, which fits `buf`.
        const Bytes pdu = voice_pdu(l, 0xB8, 3);
        for (const Bytes& r : fragmented(0x040, pdu, 60)) stream.on_record(r.data(), r.size());
        std::uint8_t buf[1024];
        const ssize_t n = ::recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
        ASSERT_GT(n, 0);
        EXPECT_EQ(Bytes(buf, buf + n), frame_of(pdu));
        // With nothing queued, MSG_DONTWAIT makes `recv` fail instead of block.
        EXPECT_LT(::recv(sv[0], buf, sizeof buf, MSG_DONTWAIT), 0);  // nothing else was written
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(SendAll, WritesEverythingAcrossPartialWrites) {
    int sv[2];
    ASSERT_EQ(::pipe(sv), 0);
    // 200000 bytes is more than a default pipe holds, so the writer has to wait for the reader and
    // resume.
    Bytes big(200000);
    // Multiplying by 31 gives a varying pattern, so lost or reordered bytes change the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
    Bytes got;
    std::thread reader([&] {
        std::uint8_t buf[1000];  // small reads force the writer into partial writes
        for (ssize_t n; (n = ::read(sv[0], buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    });
    EXPECT_EQ(send_all(sv[1], big.data(), big.size()), 0);
    ::close(sv[1]);
    reader.join();
    ::close(sv[0]);
    EXPECT_EQ(got, big);
    // A bad descriptor gives -1.
    EXPECT_EQ(send_all(-1, big.data(), 1), -1);
}

}  // namespace
}  // namespace padlark::voicehelper
