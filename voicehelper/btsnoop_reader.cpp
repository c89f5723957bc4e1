/*
 * Reads a btsnoop capture one record at a time. check_header validates the magic, version 1 and
 * the datalink. next() reads each 24-byte record header, pulls the packet into packet_ (or reads
 * past it if it exceeds the cap) and turns received ACL data and events into a packet record in
 * record_. replay loops over next() and passes non-empty records to the sink. offset_ and packets_
 * advance only after a record has been read completely, so offset_ stays at the start of the
 * record being read. No record comes out before open or open_stream has succeeded.
 */
#include "voicehelper/btsnoop_reader.h"

#include <cerrno>
#include <cstring>

namespace padlark::voicehelper {

namespace {
// Compared with memcmp against the first 8 of the 16 header bytes; the version and datalink follow
// as big-endian words at offsets 8 and 12.
constexpr std::uint8_t kMagic[8] = {'b', 't', 's', 'n', 'o', 'o', 'p', 0};
constexpr std::size_t kFileHeaderBytes = 16;
// Of each record header only the included length (byte 4) and the flags (byte 8) are used; the
// remaining bytes are read past.
constexpr std::size_t kRecordHeaderBytesOnDisk = 24;
constexpr std::uint8_t kH4Acl = 0x02;
constexpr std::uint8_t kH4Event = 0x04;
constexpr std::uint32_t kMonitorEvent = 3;
constexpr std::uint32_t kMonitorAclRx = 5;
// Largest packet kept: an H4 type byte plus a full ACL packet. Larger records are skipped.
constexpr std::size_t kPacketCap = 1 + 4 + 65535;

// Decodes byte by byte, so the host's byte order does not matter: {0x00, 0x00, 0x03, 0xEA} ->
// 1002.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
}  // namespace

// Both buffers are allocated once and reused; packet_ holds kPacketCap bytes, so any included
// length up to the cap fits.
BtsnoopReader::BtsnoopReader()
    : packet_(new std::uint8_t[kPacketCap]), record_(new std::uint8_t[kMaxRecordBytes]) {}

BtsnoopReader::~BtsnoopReader() {
    if (file_) std::fclose(file_);
}

bool BtsnoopReader::open(const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    return open_stream(f, path, error);
}

// Any previous stream is closed and the counters are reset before the header is read. The new
// stream is owned from here on, even if the header check fails, and is closed by the destructor or
// the next open.
bool BtsnoopReader::open_stream(std::FILE* stream, const std::string& name, std::string* error) {
    if (file_) std::fclose(file_);
    file_ = stream;
    name_ = name;
    packets_ = 0;
    offset_ = 0;
    return check_header(error);
}

bool BtsnoopReader::check_header(std::string* error) {
    std::uint8_t h[kFileHeaderBytes];
    // A file shorter than the header fails read_exact and gets the same message as a wrong magic.
    if (!read_exact(h, sizeof h) || std::memcmp(h, kMagic, sizeof kMagic) != 0) {
        *error = name_ + " is not a btsnoop capture";
        return false;
    }
    const std::uint32_t version = be32(h + 8);
    if (version != 1) {
        *error = name_ + ": unsupported btsnoop version " + std::to_string(version);
        return false;
    }
    datalink_ = be32(h + 12);
    if (datalink_ != kDatalinkH4 && datalink_ != kDatalinkMonitor) {
        *error = name_ + ": unsupported btsnoop datalink " + std::to_string(datalink_) +
                 " (supported: 1002 HCI UART H4, 2001 Linux monitor)";
        return false;
    }
    // From here offset_ is the position of the first record.
    offset_ = kFileHeaderBytes;
    return true;
}

bool BtsnoopReader::read_exact(void* out, std::size_t n) {
    // A zero-length read succeeds without touching the stream, so a record with an included length
    // of 0 is still accepted.
    return n == 0 || std::fread(out, 1, n, file_) == n;
}

bool BtsnoopReader::skip(std::size_t n) {
    std::uint8_t scratch[4096];
    // Reads through in chunks of at most 4096 bytes: n = 5000 takes 4096, then 904.
    while (n > 0) {
        std::size_t step = n < sizeof scratch ? n : sizeof scratch;
        if (std::fread(scratch, 1, step, file_) != step) return false;
        n -= step;
    }
    return true;
}

BtsnoopReader::Next BtsnoopReader::next(const std::uint8_t** record, std::size_t* length) {
    *record = nullptr;
    *length = 0;
    // Before a successful open there is no stream, and the reader reports End.
    if (!file_) return Next::End;
    std::uint8_t h[kRecordHeaderBytesOnDisk];
    std::size_t got = std::fread(h, 1, sizeof h, file_);
    // Zero bytes means a clean end of the capture; a partial header means truncation.
    if (got == 0) return Next::End;
    if (got != sizeof h) return Next::Truncated;
    const std::uint32_t included = be32(h + 4);
    const std::uint32_t flags = be32(h + 8);

    // Oversized packets are read past so the stream stays on the next record header; they still
    // count as a record, with length 0.
    if (included > kPacketCap) {
        if (!skip(included)) return Next::Truncated;
    } else if (!read_exact(packet_.get(), included)) {
        return Next::Truncated;
    } else if (datalink_ == kDatalinkH4) {
        // Bit 0: received from the controller; bit 1: command or event rather than data.
        if ((flags & 0x3) == 0x1 && included >= 1 && packet_[0] == kH4Acl) {
            *length = make_acl_rx_record(packet_.get() + 1, included - 1, record_.get(),
                                         kMaxRecordBytes);
        } else if ((flags & 0x3) == 0x3 && included >= 1 && packet_[0] == kH4Event) {
            *length = make_event_record(packet_.get() + 1, included - 1, record_.get(), kMaxRecordBytes);
        }
    } else if ((flags & 0xFFFF) == kMonitorAclRx) {
        // The monitor datalink keeps the controller's index in the flags' upper half.
        *length = make_acl_rx_record(packet_.get(), included, record_.get(), kMaxRecordBytes,
                                     static_cast<int>(flags >> 16));
    } else if ((flags & 0xFFFF) == kMonitorEvent) {
        *length = make_event_record(packet_.get(), included, record_.get(), kMaxRecordBytes,
                                    static_cast<int>(flags >> 16));
    }
    // When no record was built, *record stays null.
    if (*length > 0) *record = record_.get();
    // Skipped and ignored packets move the offset too, so it always lands on the next record
    // header.
    offset_ += static_cast<long>(kRecordHeaderBytesOnDisk + included);
    ++packets_;
    return Next::Record;
}

bool BtsnoopReader::replay(RecordSink& sink, std::string* error) {
    for (;;) {
        // The offset is taken before next() moves it, so the message names the byte where the
        // broken record starts.
        const long at = offset_;
        const std::uint8_t* rec;
        std::size_t len;
        switch (next(&rec, &len)) {
            case Next::End:
                return true;
            case Next::Truncated:
                *error = name_ + ": the capture ends inside the record at byte " +
                         std::to_string(at) + "; the packets before it were used";
                return false;
            case Next::Record:
                // Length 0 marks packets of other kinds, which are not passed to the sink.
                if (len > 0) sink.on_record(rec, len);
                break;
        }
    }
}

}  // namespace padlark::voicehelper
