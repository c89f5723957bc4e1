/*
 * Builds packet records: a zeroed header holding the controller number, low byte first, and a type
 * byte, followed by a copy of the packet at kRecordPacketOffset. Both exported builders share
 * make_record and differ only in the type.
 */
#include "voicehelper/packet_record.h"

#include <cstring>

namespace padlark::voicehelper {

namespace {
std::size_t make_record(std::uint8_t type, const std::uint8_t* packet, std::size_t len, std::uint8_t* out,
                        std::size_t cap, int controller) {
    // Returns 0 when header plus packet exceed cap; subtracting from cap avoids overflow when len
    // is huge.
    if (cap < kRecordPacketOffset || len > cap - kRecordPacketOffset) return 0;
    std::memset(out, 0, kRecordHeaderBytes);
    out[kRecordControllerOffset] = static_cast<std::uint8_t>(controller & 0xFF);
    out[kRecordControllerOffset + 1] = static_cast<std::uint8_t>((controller >> 8) & 0xFF);
    out[kRecordTypeOffset] = type;
    if (len > 0) std::memcpy(out + kRecordPacketOffset, packet, len);
    return kRecordPacketOffset + len;
}
}  // namespace

std::size_t make_acl_rx_record(const std::uint8_t* acl, std::size_t acl_len, std::uint8_t* out,
                               std::size_t cap, int controller) {
    return make_record(kRecordAclReceived, acl, acl_len, out, cap, controller);
}

std::size_t make_event_record(const std::uint8_t* event, std::size_t event_len, std::uint8_t* out,
                              std::size_t cap, int controller) {
    return make_record(kRecordEvent, event, event_len, out, cap, controller);
}

}  // namespace padlark::voicehelper
