// The packet record the frame stream takes: a 12-byte header whose first two bytes hold the
// controller's index (little-endian; the rest is unused), one type byte and an HCI packet:
// received ACL data (4-byte header, then payload) or an event (code, length, parameters). Every packet source (the live monitor
// channel, a btsnoop capture) turns what it sees into this form, so one handler serves them all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace padlark::voicehelper {

inline constexpr std::size_t kRecordHeaderBytes = 12;
inline constexpr std::size_t kRecordControllerOffset = 0;
inline constexpr std::size_t kRecordTypeOffset = 12;
inline constexpr std::size_t kRecordAclOffset = 13;
inline constexpr std::uint8_t kRecordAclReceived = 3;
inline constexpr std::uint8_t kRecordEvent = 4;
inline constexpr std::size_t kRecordPacketOffset = kRecordAclOffset;  // where any packet begins

// The HCI ACL header: handle (12 bits) with the boundary and broadcast flags, then the data
// length. An L2CAP basic header (length, channel) opens the first fragment of each packet.
inline constexpr std::size_t kAclHeaderBytes = 4;
inline constexpr std::size_t kL2capHeaderBytes = 4;
inline constexpr std::size_t kRecordAclFlagsOffset = kRecordAclOffset + 1;  // handle's high bits too
inline constexpr std::size_t kRecordAclPayloadOffset = kRecordAclOffset + kAclHeaderBytes;
inline constexpr std::size_t kRecordL2capPayloadOffset = kRecordAclPayloadOffset + kL2capHeaderBytes;

// Large enough for any ACL packet (4-byte header plus a 16-bit length) behind the record header.
inline constexpr std::size_t kMaxRecordBytes = kRecordAclOffset + kAclHeaderBytes + 65535;

// Writes the record for a received ACL packet (or with type kRecordEvent, an event) from
// controller `controller` into out (capacity cap) and returns its length; 0 when it does not fit.
std::size_t make_acl_rx_record(const std::uint8_t* acl, std::size_t acl_len, std::uint8_t* out,
                               std::size_t cap, int controller = 0);
std::size_t make_event_record(const std::uint8_t* event, std::size_t event_len, std::uint8_t* out,
                              std::size_t cap, int controller = 0);

inline int record_controller(const std::uint8_t* record) {
    return record[kRecordControllerOffset] | (record[kRecordControllerOffset + 1] << 8);
}

// Receives packet records, one at a time, on the source's thread.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void on_record(const std::uint8_t* record, std::size_t length) = 0;
};

}  // namespace padlark::voicehelper
