#include "voicehelper/frame_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace padlark::voicehelper {

namespace {
constexpr std::uint8_t kAttNotification = 0x1B;
constexpr std::uint8_t kVoiceToc = 0xB8;  // CELT-only, wideband, 20 ms, mono, one frame
constexpr std::size_t kFirstPayloadOffset = 21;  // record header, ACL header, L2CAP header
constexpr std::size_t kContinuationOffset = 17;  // record header, ACL header
}  // namespace

int send_all(int fd, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        ssize_t n = ::write(fd, p, count);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return -1;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

FrameStream::FrameStream() : reasm_(new ReasmSlot[kReasmSlots]) {
    std::memset(reasm_.get(), 0, sizeof(ReasmSlot) * kReasmSlots);
}

void FrameStream::begin_session(int client_fd) {
    std::memset(reasm_.get(), 0, sizeof(ReasmSlot) * kReasmSlots);
    client_gone_.store(0, std::memory_order_release);
    client_fd_.store(client_fd, std::memory_order_release);
}

void FrameStream::on_record(const std::uint8_t* rec, std::size_t n) {
    if (rec == nullptr || n < 17 || rec[kRecordTypeOffset] != kRecordAclReceived) return;
    const int fd = client_fd();
    if (fd < 0) return;

    const int handle = rec[13] | ((rec[14] & 0x0F) << 8);
    const int boundary = (rec[14] >> 4) & 0x03;
    ReasmSlot& slot = reasm_[handle];

    const std::uint8_t* src;
    std::size_t count;
    std::int32_t at;
    if (rec[14] & 0x10) {
        // Continuation; boundary 11 is not a continuation of anything we collect.
        if (boundary != 0x01 || slot.expected == 0) return;
        src = rec + kContinuationOffset;
        count = n - kContinuationOffset;
        at = slot.received;
    } else {
        if (n < kFirstPayloadOffset) return;
        slot.expected = rec[17] | (rec[18] << 8);
        slot.received = 0;
        src = rec + kFirstPayloadOffset;
        count = n - kFirstPayloadOffset;
        at = 0;
    }

    if (count > static_cast<std::size_t>(kReasmCapacity - at)) {
        slot.expected = 0;
        return;
    }
    if (count > 0) std::memcpy(slot.data + at, src, count);
    slot.received = at + static_cast<std::int32_t>(count);
    if (slot.received < slot.expected) return;

    const std::int32_t e = slot.expected;
    slot.expected = 0;

    std::uint8_t* d = slot.data;
    if (e < 9 || d[0] != kAttNotification) return;
    const int l = d[7];
    if (l == 0 || e - 3 < l + 5 || d[8] != kVoiceToc) return;

    // The frame goes out in one write: its length word takes the place of the attribute handle,
    // which nothing reads, right in front of the body. The slot is idle again, so its bytes are
    // ours to change.
    const int k = l + 5;
    std::uint8_t* frame = slot.data + 1;
    frame[0] = static_cast<std::uint8_t>(k & 0xFF);
    frame[1] = static_cast<std::uint8_t>(k >> 8);
    if (send_all(fd, frame, static_cast<std::size_t>(k) + 2) != 0) {
        client_gone_.store(1, std::memory_order_release);
    }
}

}  // namespace padlark::voicehelper
