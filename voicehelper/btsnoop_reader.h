// Reads btsnoop capture files (as written by btmon and by Android's HCI snoop log) and hands the
// received ACL packets and the controller's events on as packet records, so a capture can be checked against the frame
// stream exactly as the live monitor channel would feed it.
//
// Two datalinks are understood: 1002 (HCI UART, H4: a packet-type byte before each packet, the
// direction in bit 0 of the record flags) and 2001 (Linux monitor: the monitor opcode in the low
// 16 bits of the flags). Records are read one at a time through a fixed buffer, so captures of
// any size take bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "voicehelper/packet_record.h"

namespace padlark::voicehelper {

inline constexpr std::uint32_t kDatalinkH4 = 1002;
inline constexpr std::uint32_t kDatalinkMonitor = 2001;

class BtsnoopReader {
public:
    BtsnoopReader();
    ~BtsnoopReader();
    BtsnoopReader(const BtsnoopReader&) = delete;
    BtsnoopReader& operator=(const BtsnoopReader&) = delete;

    // Opens a capture and checks its header. On failure returns false and sets error to a
    // message that names `path`.
    bool open(const std::string& path, std::string* error);
    // Takes over an open stream (for example from fmemopen) instead of a path; `name` is used
    // in messages.
    bool open_stream(std::FILE* stream, const std::string& name, std::string* error);

    enum class Next { Record, End, Truncated };
    // Reads the next packet. For a received ACL packet or an event, *record/*length is its packet
    // record (valid until the next call); for any other packet *length is 0.
    Next next(const std::uint8_t** record, std::size_t* length);

    // Replays every received ACL packet and event into sink. Returns false with a message in error when
    // the capture ends inside a record (the packets before it have been delivered).
    bool replay(RecordSink& sink, std::string* error);

    std::uint32_t datalink() const { return datalink_; }
    long packets() const { return packets_; }
    // Byte offset of the record being read (for messages).
    long offset() const { return offset_; }

private:
    bool check_header(std::string* error);
    bool read_exact(void* out, std::size_t n);
    bool skip(std::size_t n);

    std::FILE* file_ = nullptr;
    std::string name_;
    std::uint32_t datalink_ = 0;
    long packets_ = 0;
    long offset_ = 0;
    std::unique_ptr<std::uint8_t[]> packet_;  // one packet as captured
    std::unique_ptr<std::uint8_t[]> record_;  // the same packet as a record
};

}  // namespace padlark::voicehelper
