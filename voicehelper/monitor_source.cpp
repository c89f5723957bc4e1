#include "voicehelper/monitor_source.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "voicehelper/open_links.h"

namespace padlark::voicehelper {

namespace {
constexpr std::uint16_t kMonitorEvent = 3;
constexpr std::uint16_t kMonitorAclRx = 5;
constexpr std::size_t kMonitorHeaderBytes = 6;  // opcode, controller index, length (LE16 each)
// The monitor header is received just in front of where the ACL packet belongs in a record, so
// the packet lands at kRecordAclOffset and only the record header has to be written over it.
constexpr std::size_t kReceiveAt = kRecordAclOffset - kMonitorHeaderBytes;
constexpr std::size_t kBufferBytes = kMaxRecordBytes;
}  // namespace

MonitorSource::MonitorSource() : buffer_(new std::uint8_t[kBufferBytes]) {}

MonitorSource::~MonitorSource() { stop(); }

bool MonitorSource::start(RecordSink& sink) {
    stop();
    sock_ = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_HCI);
    if (sock_ < 0) return false;
    sockaddr_hci addr;
    std::memset(&addr, 0, sizeof addr);
    addr.hci_family = AF_BLUETOOTH;
    addr.hci_dev = HCI_DEV_NONE;
    addr.hci_channel = HCI_CHANNEL_MONITOR;
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0 || ::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        stop();
        return false;
    }
    thread_ = std::thread(&MonitorSource::loop, this, &sink);
    return true;
}

void MonitorSource::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (sock_ >= 0) ::close(sock_);
    if (wake_ >= 0) ::close(wake_);
    sock_ = wake_ = -1;
}

void MonitorSource::loop(RecordSink* sink) {
    pthread_setname_np(pthread_self(), "padlark.trace");
    std::uint8_t* buf = buffer_.get();
    // Connections made from now on are seen as they happen; the ones already open are asked for
    // after the monitor socket was bound, so none falls between the two.
    report_open_links(*sink);
    pollfd fds[2] = {{sock_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        ssize_t n = ::recv(sock_, buf + kReceiveAt, kBufferBytes - kReceiveAt, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return;
        }
        if (static_cast<std::size_t>(n) < kMonitorHeaderBytes) continue;
        const std::uint8_t* h = buf + kReceiveAt;
        const std::uint16_t opcode = static_cast<std::uint16_t>(h[0] | (h[1] << 8));
        std::size_t length = static_cast<std::size_t>(h[4] | (h[5] << 8));
        const std::size_t have = static_cast<std::size_t>(n) - kMonitorHeaderBytes;
        if (opcode != kMonitorAclRx && opcode != kMonitorEvent) continue;
        const std::uint8_t index_low = h[2], index_high = h[3];
        if (length > have) length = have;
        std::memset(buf, 0, kRecordHeaderBytes);
        buf[kRecordControllerOffset] = index_low;
        buf[kRecordControllerOffset + 1] = index_high;
        buf[kRecordTypeOffset] = opcode == kMonitorAclRx ? kRecordAclReceived : kRecordEvent;
        sink->on_record(buf, kRecordAclOffset + length);
    }
}

}  // namespace padlark::voicehelper
