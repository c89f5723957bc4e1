// padlark-bt-peer: plays the far end of a Bluetooth LE link in the guest. Run on the controller
// that stands for the remote (a btvirt controller), it sends attribute notifications whose values
// are voice frames over one of that controller's connections, as raw ACL data, so they arrive
// at the computer's controller exactly as a remote's would.
//
//   padlark-bt-peer --index N --connection H|advertise --frames FILE [--channel CID] [--attribute A]
//                   [--interval MS] [--count K] [--fragment BYTES]
//
// With --connection advertise it takes controller N over instead (it must be powered off),
// advertises as a connectable LE device that answers nothing, waits for a connection and sends
// on that: a device with a link to the computer that is not a remote.
//
// FILE holds frames as the voice helper writes them (a 16-bit little-endian length, then the
// frame body); each body becomes the value of one notification on attribute A (default 0x0023)
// over L2CAP channel CID (default 4, the attribute protocol's), one every MS milliseconds
// (default 20), cut into ACL packets of at most BYTES (default 27, an LE link's shortest).
// Prints "frame HEX" for each frame body it sent and "sent K" at the end. Needs CAP_NET_RAW.
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kAfBluetooth = 31;
constexpr int kBtProtoHci = 1;
constexpr unsigned short kHciChannelRaw = 0;
constexpr std::uint8_t kHciAclPacket = 0x02;
constexpr std::uint8_t kAttNotification = 0x1B;

struct SockaddrHci {
    sa_family_t family;
    unsigned short dev;
    unsigned short channel;
};

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

constexpr long kAdvertise = -3;

long number(const char* text) { return std::strtol(text, nullptr, 0); }

constexpr unsigned short kHciChannelUser = 1;
constexpr std::uint8_t kHciCommandPacket = 0x01;
constexpr std::uint8_t kHciEventPacket = 0x04;

// Sends an HCI command and waits for its completion (or status) event; false on failure.
bool command(int fd, unsigned opcode, const std::vector<std::uint8_t>& params) {
    std::vector<std::uint8_t> packet{kHciCommandPacket};
    put16(packet, opcode);
    packet.push_back(static_cast<std::uint8_t>(params.size()));
    packet.insert(packet.end(), params.begin(), params.end());
    if (::write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) return false;
    for (int tries = 0; tries < 50; ++tries) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        std::uint8_t event[260];
        const ssize_t n = ::read(fd, event, sizeof event);
        if (n < 7 || event[0] != kHciEventPacket) continue;
        if (event[1] == 0x0E && static_cast<unsigned>(event[4] | (event[5] << 8)) == opcode) return event[6] == 0;  // complete
        if (event[1] == 0x0F && static_cast<unsigned>(event[5] | (event[6] << 8)) == opcode) return event[3] == 0;  // status
    }
    return false;
}

// Takes the controller away from the kernel's Bluetooth stack (the user channel), advertises as
// a connectable LE device and waits up to 60 s for a connection. Returns the socket and the
// connection's handle, or -1. The device behind it answers nothing else: it never becomes known
// to the other side as anything.
int advertise_and_wait(long index, long* connection) {
    const int fd = ::socket(kAfBluetooth, SOCK_RAW | SOCK_CLOEXEC, kBtProtoHci);
    SockaddrHci addr{kAfBluetooth, static_cast<unsigned short>(index), kHciChannelUser};
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "padlark-bt-peer: hci%ld user channel: %s (is it powered off?)\n", index,
                     std::strerror(errno));
        return -1;
    }
    // Advertising parameters: 100 ms, connectable undirected, public address, all channels.
    const std::vector<std::uint8_t> parameters{0xA0, 0x00, 0xA0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0};
    std::vector<std::uint8_t> data(32, 0);
    data[0] = 3;  // one field: flags, LE general discoverable and no BR/EDR
    data[1] = 2;
    data[2] = 0x01;
    data[3] = 0x06;
    if (!command(fd, 0x0C03, {}) || !command(fd, 0x2006, parameters) || !command(fd, 0x2008, data) ||
        !command(fd, 0x200A, {1})) {
        std::fprintf(stderr, "padlark-bt-peer: hci%ld does not advertise\n", index);
        return -1;
    }
    std::printf("advertising\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 60000; waited += 200) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        std::uint8_t event[260];
        const ssize_t n = ::read(fd, event, sizeof event);
        // LE meta event, (enhanced) connection complete, status 0.
        if (n >= 7 && event[0] == kHciEventPacket && event[1] == 0x3E && (event[3] == 0x01 || event[3] == 0x0A) &&
            event[4] == 0) {
            *connection = (event[5] | (event[6] << 8)) & 0x0FFF;
            std::printf("connected %ld\n", *connection);
            std::fflush(stdout);
            return fd;
        }
    }
    std::fprintf(stderr, "padlark-bt-peer: no connection to hci%ld in 60 s\n", index);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    long index = -1, connection = -1, channel = 4, attribute = 0x0023, interval = 20, count = -1, fragment = 27;
    const char* frames_path = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        if (!std::strcmp(name, "--index")) index = number(value);
        else if (!std::strcmp(name, "--connection")) connection = std::strcmp(value, "advertise") ? number(value) : kAdvertise;
        else if (!std::strcmp(name, "--channel")) channel = number(value);
        else if (!std::strcmp(name, "--attribute")) attribute = number(value);
        else if (!std::strcmp(name, "--interval")) interval = number(value);
        else if (!std::strcmp(name, "--count")) count = number(value);
        else if (!std::strcmp(name, "--fragment")) fragment = number(value);
        else if (!std::strcmp(name, "--frames")) frames_path = value;
        else index = -2;
    }
    const bool advertise = connection == kAdvertise;
    if (argc % 2 != 1 || index < 0 || (connection < 0 && !advertise) || connection > 0x0EFF || frames_path == nullptr ||
        fragment < 1 || fragment > 1021) {
        std::fprintf(stderr,
                     "usage: padlark-bt-peer --index N --connection H|advertise --frames FILE [--channel CID] "
                     "[--attribute A] [--interval MS] [--count K] [--fragment BYTES]\n");
        return 2;
    }
    std::ifstream in(frames_path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "padlark-bt-peer: cannot read %s\n", frames_path);
        return 1;
    }

    int fd = -1;
    if (advertise) {
        fd = advertise_and_wait(index, &connection);
        if (fd < 0) return 1;
    } else {
        fd = ::socket(kAfBluetooth, SOCK_RAW | SOCK_CLOEXEC, kBtProtoHci);
        SockaddrHci addr{kAfBluetooth, static_cast<unsigned short>(index), kHciChannelRaw};
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "padlark-bt-peer: hci%ld: %s\n", index, std::strerror(errno));
            return 1;
        }
    }

    long sent = 0;
    std::size_t at = 0;
    while (at + 2 <= file.size() && (count < 0 || sent < count)) {
        const std::size_t length = file[at] | (file[at + 1] << 8);
        if (at + 2 + length > file.size()) {
            std::fprintf(stderr, "padlark-bt-peer: %s ends inside a frame\n", frames_path);
            return 1;
        }
        const std::uint8_t* body = file.data() + at + 2;
        at += 2 + length;
        // The L2CAP packet: its header, then the notification (opcode, attribute handle, value).
        const std::size_t att_length = 3 + length;
        std::vector<std::uint8_t> l2cap;
        put16(l2cap, static_cast<unsigned>(att_length));
        put16(l2cap, static_cast<unsigned>(channel));
        l2cap.push_back(kAttNotification);
        put16(l2cap, static_cast<unsigned>(attribute));
        l2cap.insert(l2cap.end(), body, body + length);
        // Cut into ACL packets no longer than the link carries: the first marked as a start,
        // the rest as continuations.
        for (std::size_t from = 0; from < l2cap.size(); from += static_cast<std::size_t>(fragment)) {
            const std::size_t part = std::min(l2cap.size() - from, static_cast<std::size_t>(fragment));
            const unsigned boundary = from == 0 ? 0x0000 : 0x1000;
            std::vector<std::uint8_t> packet{kHciAclPacket};
            put16(packet, static_cast<unsigned>(connection) | boundary);
            put16(packet, static_cast<unsigned>(part));
            packet.insert(packet.end(), l2cap.begin() + static_cast<std::ptrdiff_t>(from),
                          l2cap.begin() + static_cast<std::ptrdiff_t>(from + part));
            if (::write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
                std::fprintf(stderr, "padlark-bt-peer: sending on hci%ld: %s\n", index, std::strerror(errno));
                return 1;
            }
        }
        ++sent;
        std::printf("frame ");
        for (std::size_t i = 0; i < length; ++i) std::printf("%02x", body[i]);
        std::printf("\n");
        if (interval > 0) sleep_ms(static_cast<int>(interval));
    }
    // A controller of our own keeps the link a moment, so that the last packets leave before
    // closing the channel drops it.
    if (advertise) sleep_ms(1000);
    std::printf("sent %ld\n", sent);
    return 0;
}
