#include "voice/stream/voice_stream_reader.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "voice/stream/helper_service.h"
#include "voice/stream/opus_decoder.h"

namespace padlark::voice {

// What a posted end-of-stream step points at. It outlives the reader while such steps are still
// queued, so a step that runs late only closes its descriptor.
struct VoiceStreamReader::Link {
    VoiceStreamReader* reader = nullptr;
    std::atomic<int> pending{0};
};

VoiceStreamReader::VoiceStreamReader(HelperService& service, platform::MainQueue& queue,
                                     VoiceStreamOwner& owner, std::unique_ptr<OpusDecoder> decoder,
                                     std::string socket_path)
    : service_(service), queue_(queue), owner_(owner), decoder_(std::move(decoder)),
      socket_path_(std::move(socket_path)), link_(new Link),
      io_(std::make_unique<SerialWorker>(kVoiceIoQueueName)) {
    link_->reader = this;
}

VoiceStreamReader::~VoiceStreamReader() {
    if (retry_ != 0) queue_.cancel(retry_);
    if (sock_ >= 0) ::shutdown(sock_, SHUT_RDWR);
    // Let every read loop finish (they post their end steps) before the link is let go.
    io_.reset();
    if (link_->pending.load() == 0) {
        delete link_;
    } else {
        link_->reader = nullptr;
    }
}

void VoiceStreamReader::connect() {
    if (sock_ >= 0 || !service_.enabled()) return;
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, socket_path_.data(), socket_path_.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        schedule_retry(kRetryAfterFailedConnectMs);
        return;
    }
    sock_ = fd;
    const std::uint32_t generation = ++generation_;
    set_connected(true);
    io_->post([this, fd, generation] { read_loop(fd, generation); });
}

void VoiceStreamReader::disconnect() {
    if (sock_ < 0) return;
    // The read loop's next read fails; its end step finds the connection replaced and closes it.
    ::shutdown(sock_, SHUT_RDWR);
    sock_ = -1;
    ++generation_;
    set_connected(false);
}

void VoiceStreamReader::read_loop(int fd, std::uint32_t generation) {
    read_voice_frames(fd, decoder_.get(), owner_);
    Link* link = link_;
    link->pending.fetch_add(1);
    const std::uint64_t arg = (std::uint64_t{generation} << 32) | static_cast<std::uint32_t>(fd);
    queue_.post(platform::Task{&VoiceStreamReader::on_stream_end, link, arg});
}

void VoiceStreamReader::on_stream_end(void* ctx, std::uint64_t arg) {
    auto* link = static_cast<Link*>(ctx);
    const int fd = static_cast<int>(static_cast<std::uint32_t>(arg & 0xFFFFFFFFu));
    const auto generation = static_cast<std::uint32_t>(arg >> 32);
    const int left = link->pending.fetch_sub(1) - 1;
    if (link->reader != nullptr) {
        link->reader->stream_ended(fd, generation);
        return;
    }
    ::close(fd);
    if (left == 0) delete link;
}

void VoiceStreamReader::stream_ended(int fd, std::uint32_t generation) {
    const bool current = sock_ == fd && generation_ == generation;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    if (!current) return;  // closed or replaced meanwhile
    sock_ = -1;
    set_connected(false);
    schedule_retry(kRetryAfterStreamEndMs);
}

void VoiceStreamReader::schedule_retry(double delay_ms) {
    // One pending retry at most: each retry may fail and schedule the next, and callers such as
    // the periodic refresh would otherwise start a new chain every time.
    if (retry_ != 0) queue_.cancel(retry_);
    retry_ = queue_.after(delay_ms, platform::Task{&VoiceStreamReader::on_retry, this, 0});
}

void VoiceStreamReader::on_retry(void* self, std::uint64_t) {
    auto* reader = static_cast<VoiceStreamReader*>(self);
    reader->retry_ = 0;
    reader->owner_.on_voice_retry();
}

void VoiceStreamReader::set_connected(bool connected) {
    if (connected_ == connected) return;
    connected_ = connected;
    owner_.on_voice_connected(connected);
}

}  // namespace padlark::voice
