/*
 * Opens a raw HCI socket, asks the kernel for the controller list and then for each controller's
 * connection list, and turns every ACL or LE connection into a synthetic Connection Complete event
 * record for the sink, tagged with that controller's id. One zero-filled connection buffer is
 * reused for every controller.
 */
#include "voicehelper/open_links.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "voicehelper/remote_links.h"

namespace padlark::voicehelper {

namespace {
constexpr int kMaxConnections = 32;  // per controller; a remote is one of a handful of links
constexpr std::uint8_t kLeLink = 0x80;  // the kernel's link type for LE (not in the user headers)
}

int report_open_links(RecordSink& sink) {
    const int sock = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_HCI);
    if (sock < 0) return -1;
    const std::size_t dev_bytes = sizeof(hci_dev_list_req) + kMaxControllers * sizeof(hci_dev_req);
    std::unique_ptr<std::uint8_t[]> dev_buffer(new std::uint8_t[dev_bytes]());
    auto* devices = reinterpret_cast<hci_dev_list_req*>(dev_buffer.get());
    // HCIGETDEVLIST reads dev_num as the room available and writes back how many controllers it
    // filled in.
    devices->dev_num = kMaxControllers;
    int reported = 0;
    if (::ioctl(sock, HCIGETDEVLIST, devices) != 0) {
        ::close(sock);
        return -1;
    }
    const std::size_t conn_bytes = sizeof(hci_conn_list_req) + kMaxConnections * sizeof(hci_conn_info);
    std::unique_ptr<std::uint8_t[]> conn_buffer(new std::uint8_t[conn_bytes]);
    for (int d = 0; d < devices->dev_num && d < kMaxControllers; ++d) {
        auto* list = reinterpret_cast<hci_conn_list_req*>(conn_buffer.get());
        std::memset(list, 0, conn_bytes);
        list->dev_id = devices->dev_req[d].dev_id;
        list->conn_num = kMaxConnections;
        // A controller whose connections cannot be listed is skipped; the others are still
        // reported.
        if (::ioctl(sock, HCIGETCONNLIST, list) != 0) continue;
        // The loop bound also caps conn_num at the buffer's room, so a larger returned count
        // cannot read past it.
        for (int c = 0; c < list->conn_num && c < kMaxConnections; ++c) {
            const hci_conn_info& info = list->conn_info[c];
            if (info.type != ACL_LINK && info.type != kLeLink) continue;
            // Connection Complete: status, handle, address, link type, encryption.
            std::uint8_t event[2 + 11] = {kEventConnectionComplete, 11, 0,
                                          static_cast<std::uint8_t>(info.handle & 0xFF),
                                          static_cast<std::uint8_t>((info.handle >> 8) & 0x0F)};
            std::memcpy(event + 5, info.bdaddr.b, 6);
            // The link type byte is always ACL_LINK here, even for an LE connection.
            event[11] = ACL_LINK;
            std::uint8_t record[kRecordPacketOffset + sizeof event];
            // The record array is sized for exactly this event, so the builder never returns 0 for
            // lack of room.
            const std::size_t n = make_event_record(event, sizeof event, record, sizeof record, list->dev_id);
            if (n > 0) {
                sink.on_record(record, n);
                ++reported;
            }
        }
    }
    ::close(sock);
    // Zero means the kernel answered but no controller had an ACL or LE link open.
    return reported;
}

}  // namespace padlark::voicehelper
