// Reading captures: both datalinks give the same records; files that are not captures are
// refused with a message that says why; a capture cut short keeps what came before the cut.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/voicehelper/fixture/capture_builder.h"
#include "voicehelper/btsnoop_reader.h"

namespace padlark::voicehelper {
namespace {

using testing::Bytes;
using testing::BtsnoopWriter;
using testing::Direction;

// Keeps a copy of every delivered record so the test can compare them after replay.
class Collect final : public RecordSink {
public:
    void on_record(const std::uint8_t* r, std::size_t n) override { records.emplace_back(r, r + n); }
    std::vector<Bytes> records;
};

// A record without its 12-byte header (whose controller index is checked on its own).
Bytes body(const Bytes& record) { return Bytes(record.begin() + 12, record.end()); }

// Opens bytes held in memory as if they were a file.
bool open_bytes(BtsnoopReader& reader, Bytes& bytes, std::string* error) {
    std::FILE* f = ::fmemopen(bytes.data(), bytes.size(), "rb");
    // The name given here is the one that appears in every error message the tests check.
    return reader.open_stream(f, "capture.btsnoop", error);
}

TEST(BtsnoopReader, BothDatalinksYieldOnlyReceivedAclAndEventsAsRecords) {
    const Bytes rx = testing::acl_packet(0x040, 2, Bytes{4, 0, 4, 0, 0x1B, 0x23, 0, 9});
    // rx and tx are ACL packets on the same handle; only the received one should come out as a
    // record.
    const Bytes tx = testing::acl_packet(0x040, 2, Bytes{1, 0, 4, 0, 0x52});
    for (std::uint32_t datalink : {kDatalinkH4, kDatalinkMonitor}) {
        SCOPED_TRACE(datalink);
        BtsnoopWriter w(datalink);
        w.acl(tx, Direction::Sent);
        const Bytes event{0x0E, 0x01, 0x00};
        w.event(event);
        w.acl(rx, Direction::Received);
        Bytes file = w.bytes();
        BtsnoopReader reader;
        std::string error;
        ASSERT_TRUE(open_bytes(reader, file, &error)) << error;
        EXPECT_EQ(reader.datalink(), datalink);
        Collect sink;
        EXPECT_TRUE(reader.replay(sink, &error)) << error;
        // All three packets in the capture are counted, though the sent ACL packet yields no
        // record.
        EXPECT_EQ(reader.packets(), 3);
        ASSERT_EQ(sink.records.size(), 2u);
        EXPECT_EQ(body(sink.records[0]), body(testing::record(event, kRecordEvent)));
        EXPECT_EQ(body(sink.records[1]), body(testing::record(rx, kRecordAclReceived)));
        // Records from either datalink carry controller index 0.
        for (const Bytes& r : sink.records) EXPECT_EQ(record_controller(r.data()), 0);
    }
}

TEST(BtsnoopReader, RefusesWhatIsNotACapture) {
    // A writer with no packets gives just the 16-byte btsnoop file header, which each case alters
    // or cuts.
    Bytes good = BtsnoopWriter(kDatalinkH4).bytes();
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // Byte 11 is the low byte of the big-endian version field, so 2 makes version 2. Byte 15 is
    // the low byte of the big-endian datalink, so 0xE9 turns 1002 into 1001. Twelve bytes stop
    // before the datalink field.
    const std::vector<Case> cases = {
        {"empty file", {}, "capture.btsnoop is not a btsnoop capture"},
        {"a WAV file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0},
         "capture.btsnoop is not a btsnoop capture"},
        {"header cut short", Bytes(good.begin(), good.begin() + 12),
         "capture.btsnoop is not a btsnoop capture"},
        {"version 2", with(11, 2), "capture.btsnoop: unsupported btsnoop version 2"},
        {"datalink 1001 (HCI without H4 type)", with(15, 0xE9),
         "capture.btsnoop: unsupported btsnoop datalink 1001 (supported: 1002 HCI UART H4, 2001 "
         "Linux monitor)"},
    };
    // Each case is taken by value so its bytes can be changed and handed to fmemopen, which needs
    // a writable buffer.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        BtsnoopReader reader;
        std::string error;
        c.bytes.reserve(1);  // fmemopen wants a buffer even for an empty file
        EXPECT_FALSE(open_bytes(reader, c.bytes, &error));
        EXPECT_EQ(error, c.message);
    }
    BtsnoopReader reader;
    std::string error;
    // open() on a missing path reports that path together with the system's error text.
    EXPECT_FALSE(reader.open("/nonexistent/cap.btsnoop", &error));
    EXPECT_EQ(error, "cannot open /nonexistent/cap.btsnoop: No such file or directory");
}

TEST(BtsnoopReader, ACaptureCutShortKeepsThePacketsBeforeTheCut) {
    BtsnoopWriter w(kDatalinkH4);
    const Bytes rx = testing::acl_packet(0x040, 2, Bytes{0, 0, 4, 0});
    w.acl(rx, Direction::Received);
    w.acl(rx, Direction::Received);
    Bytes file = w.bytes();
    // Dropping the last three bytes leaves the second record incomplete while the first stays
    // whole.
    file.resize(file.size() - 3);
    BtsnoopReader reader;
    std::string error;
    ASSERT_TRUE(open_bytes(reader, file, &error));
    Collect sink;
    // Replay reports failure but has still delivered the first record. The byte offset in the
    // message is where the incomplete record starts.
    EXPECT_FALSE(reader.replay(sink, &error));
    EXPECT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(error, "capture.btsnoop: the capture ends inside the record at byte 49; the packets "
                     "before it were used");
}

TEST(BtsnoopReader, OversizedRecordsAreSkippedNotRead) {
    // A record longer than any ACL packet (for example a vendor diagnostic blob) is stepped over.
    BtsnoopWriter w(kDatalinkMonitor);
    // The reader will not take an event this large. It must skip it by the record's length so that
    // the ACL packet after it is still found.
    w.event(Bytes(70000, 0xAA));
    const Bytes rx = testing::acl_packet(0x040, 2, Bytes{0, 0, 4, 0});
    w.acl(rx, Direction::Received);
    Bytes file = w.bytes();
    BtsnoopReader reader;
    std::string error;
    ASSERT_TRUE(open_bytes(reader, file, &error));
    Collect sink;
    EXPECT_TRUE(reader.replay(sink, &error)) << error;
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(body(sink.records[0]), body(testing::record(rx, 3)));
}

}  // namespace
}  // namespace padlark::voicehelper
