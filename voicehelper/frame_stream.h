// Picks the remote's voice packets out of incoming HCI ACL data and writes them to the client as
// voice frames (laid out in voicehelper/voice_wire.h).
//
// ACL fragments are put back together per connection handle in a table of 4096 slots that is
// allocated once, so a packet costs at most one bounded copy and, for a voice packet, one
// write. on_record runs on the packet source's thread, one record at a time; the session owner
// sets client_fd before the source starts and clears it after the source has stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "voicehelper/packet_record.h"

namespace padlark::voicehelper {

struct ReasmSlot {
    std::int32_t expected;  // L2CAP payload length being collected; 0 = idle
    std::int32_t received;
    std::uint8_t data[1024];
};
static_assert(sizeof(ReasmSlot) == 1032);

inline constexpr int kReasmSlots = 4096;
inline constexpr std::int32_t kReasmCapacity = 1024;

// Writes the whole buffer, repeating partial writes and retrying after EINTR. Returns 0 when
// everything was written, -1 otherwise.
int send_all(int fd, const void* bytes, std::size_t count);

class FrameStream final : public RecordSink {
public:
    FrameStream();

    // The packet event handler.
    void on_record(const std::uint8_t* record, std::size_t length) override;

    // Zeroes the reassembly table, clears client_gone and sets client_fd, in that order.
    void begin_session(int client_fd);
    void set_client_fd(int fd) { client_fd_.store(fd, std::memory_order_release); }
    int client_fd() const { return client_fd_.load(std::memory_order_acquire); }
    // Set when a write to the client failed; the session loop ends the session.
    bool client_gone() const { return client_gone_.load(std::memory_order_acquire) != 0; }

    const ReasmSlot& slot(int handle) const { return reasm_[handle]; }

private:
    std::unique_ptr<ReasmSlot[]> reasm_;
    std::atomic<int> client_fd_{-1};
    std::atomic<int> client_gone_{0};
};

}  // namespace padlark::voicehelper
