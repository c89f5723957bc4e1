// Picks the remote's voice packets out of incoming HCI ACL data and writes them to the client as
// voice frames (laid out in voicehelper/voice_wire.h). Only attribute notifications (L2CAP
// channel 4) on the voice attribute of a connection that belongs to a remote are voice; the
// controllers' connection events, which arrive in the same record stream, say which connections
// those are (voicehelper/remote_links.h). Everything else is dropped and counted.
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
#include "voicehelper/remote_links.h"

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
    // directory: which devices are remotes; nullptr: none is, and nothing gets through.
    explicit FrameStream(RemoteDirectory* directory);

    // The packet event handler.
    void on_record(const std::uint8_t* record, std::size_t length) override;

    // Makes every reassembly slot idle, forgets the links, clears client_gone and sets
    // client_fd, in that order. The packet source then reports the connections already open.
    void begin_session(int client_fd);
    void set_client_fd(int fd) { client_fd_.store(fd, std::memory_order_release); }
    int client_fd() const { return client_fd_.load(std::memory_order_acquire); }
    // Set when a write to the client failed; the session loop ends the session.
    bool client_gone() const { return client_gone_.load(std::memory_order_acquire) != 0; }

    const ReasmSlot& slot(int handle) const { return reasm_[handle]; }
    // Received packets that were not the remote's voice, since the stream was made; may be read
    // from any thread.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void drop() { dropped_.fetch_add(1, std::memory_order_relaxed); }

    std::unique_ptr<ReasmSlot[]> reasm_;
    RemoteLinks links_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<int> client_fd_{-1};
    std::atomic<int> client_gone_{0};
};

}  // namespace padlark::voicehelper
