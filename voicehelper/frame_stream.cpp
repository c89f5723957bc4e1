#include "voicehelper/frame_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "voicehelper/voice_wire.h"

namespace padlark::voicehelper {

namespace {
constexpr std::uint8_t kAttNotification = 0x1B;
constexpr int kAttChannel = 0x0004;
// An attribute notification: opcode, 16-bit attribute handle, then the value, which for a voice
// packet is the frame body (voice header, length byte, Opus packet).
constexpr std::int32_t kAttHeaderBytes = 3;
constexpr std::int32_t kAttLengthByte = kAttHeaderBytes + voicewire::kVoiceHeaderBytes;
constexpr std::int32_t kFrameBodyOverhead = static_cast<std::int32_t>(voicewire::kFrameHeaderBytes);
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

FrameStream::FrameStream(RemoteDirectory* directory) : reasm_(new ReasmSlot[kReasmSlots]), links_(directory) {
    // Touched once here, so no packet waits for the kernel to hand out a page.
    std::memset(reasm_.get(), 0, sizeof(ReasmSlot) * kReasmSlots);
}

void FrameStream::begin_session(int client_fd) {
    // Idle slots are enough: a slot's bytes are written before they are read, so clearing them
    // (4 MB) would only make each session's start slower.
    for (int i = 0; i < kReasmSlots; ++i) {
        reasm_[i].expected = 0;
        reasm_[i].received = 0;
    }
    links_.clear();
    client_gone_.store(0, std::memory_order_release);
    client_fd_.store(client_fd, std::memory_order_release);
}

void FrameStream::on_record(const std::uint8_t* rec, std::size_t n) {
    if (rec == nullptr || n <= kRecordTypeOffset) return;
    const int controller = record_controller(rec);
    if (rec[kRecordTypeOffset] == kRecordEvent) {
        links_.on_event(controller, rec + kRecordPacketOffset, n - kRecordPacketOffset);
        return;
    }
    if (n < kRecordAclPayloadOffset || rec[kRecordTypeOffset] != kRecordAclReceived) return;
    const int fd = client_fd();
    if (fd < 0) return;

    const std::uint8_t flags = rec[kRecordAclFlagsOffset];
    const int handle = rec[kRecordAclOffset] | ((flags & 0x0F) << 8);
    const int boundary = (flags >> 4) & 0x03;
    if (!links_.is_remote(controller, handle)) {
        drop();
        return;
    }
    ReasmSlot& slot = reasm_[handle];

    const std::uint8_t* src;
    std::size_t count;
    std::int32_t at;
    if (flags & 0x10) {
        // Continuation; boundary 11 is not a continuation of anything we collect.
        if (boundary != 0x01 || slot.expected == 0) return;
        src = rec + kRecordAclPayloadOffset;
        count = n - kRecordAclPayloadOffset;
        at = slot.received;
    } else {
        if (n < kRecordL2capPayloadOffset) return;
        const int channel = rec[kRecordAclPayloadOffset + 2] | (rec[kRecordAclPayloadOffset + 3] << 8);
        if (channel != kAttChannel) {
            slot.expected = 0;  // its continuations are not collected either
            drop();
            return;
        }
        slot.expected = rec[kRecordAclPayloadOffset] | (rec[kRecordAclPayloadOffset + 1] << 8);
        slot.received = 0;
        src = rec + kRecordL2capPayloadOffset;
        count = n - kRecordL2capPayloadOffset;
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
    if (e < kAttHeaderBytes + voicewire::kMinFrameLength || d[0] != kAttNotification) {
        drop();
        return;
    }
    const int l = d[kAttLengthByte];
    if (l == 0 || e - kAttHeaderBytes < l + kFrameBodyOverhead ||
        d[kAttLengthByte + 1] != voicewire::kVoiceToc ||
        !links_.is_voice_attribute(controller, handle, static_cast<std::uint16_t>(d[1] | (d[2] << 8)))) {
        drop();
        return;
    }

    // The frame goes out in one write: its length word takes the place of the attribute handle,
    // which nothing reads, right in front of the body. The slot is idle again, so its bytes are
    // ours to change.
    const int k = l + kFrameBodyOverhead;
    std::uint8_t* frame = slot.data + kAttHeaderBytes - voicewire::kFrameLengthBytes;
    frame[0] = static_cast<std::uint8_t>(k & 0xFF);
    frame[1] = static_cast<std::uint8_t>(k >> 8);
    if (send_all(fd, frame, static_cast<std::size_t>(k) + voicewire::kFrameLengthBytes) != 0) {
        client_gone_.store(1, std::memory_order_release);
    }
}

}  // namespace padlark::voicehelper
