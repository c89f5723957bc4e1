#include "voicehelper/packet_record.h"

#include <cstring>

namespace padlark::voicehelper {

std::size_t make_acl_rx_record(const std::uint8_t* acl, std::size_t acl_len, std::uint8_t* out,
                               std::size_t cap) {
    if (cap < kRecordAclOffset || acl_len > cap - kRecordAclOffset) return 0;
    std::memset(out, 0, kRecordHeaderBytes);
    out[kRecordTypeOffset] = kRecordAclReceived;
    if (acl_len > 0) std::memcpy(out + kRecordAclOffset, acl, acl_len);
    return kRecordAclOffset + acl_len;
}

}  // namespace padlark::voicehelper
