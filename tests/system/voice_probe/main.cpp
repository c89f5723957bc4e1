// padlark-voice-probe: connects to the voice helper's socket as the calling user and says whether
// the helper keeps the connection ("served": still open after MS milliseconds) or closes it
// ("refused"). Exit status 0 served, 1 refused, 2 could not connect.
//
//   padlark-voice-probe [--wait MS] [--socket PATH]
//   padlark-voice-probe --hold MS [--socket PATH]
//
// --hold stays connected for up to MS milliseconds, reading whatever the helper sends, and
// prints a line, stamped with the monotonic clock in milliseconds, when it connects ("T
// connected"), for each voice frame that arrives ("T frame HEX", the frame's bytes after its
// length word) and when the helper ends the stream ("T closed FRAMES WALL", WALL the same moment
// on the wall clock in milliseconds, for scripts that time it without starting a program). Exit
// status 0 when the connection was still open at the end, 1 when the helper closed it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "voicehelper/voice_wire.h"

namespace {

double clock_ms(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
double now_ms() { return clock_ms(CLOCK_MONOTONIC); }

// Prints every whole frame in buf and keeps the unfinished rest.
unsigned print_frames(std::vector<std::uint8_t>& buf) {
    unsigned frames = 0;
    std::size_t at = 0;
    while (buf.size() - at >= padlark::voicewire::kFrameLengthBytes) {
        const std::size_t length = buf[at] | (buf[at + 1] << 8);
        if (buf.size() - at - padlark::voicewire::kFrameLengthBytes < length) break;
        std::string hex;
        char two[3];
        for (std::size_t i = 0; i < length; ++i) {
            std::snprintf(two, sizeof two, "%02x", buf[at + padlark::voicewire::kFrameLengthBytes + i]);
            hex += two;
        }
        std::printf("%.3f frame %s\n", now_ms(), hex.c_str());
        ++frames;
        at += padlark::voicewire::kFrameLengthBytes + length;
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(at));
    std::fflush(stdout);
    return frames;
}

int hold(int fd, int hold_ms) {
    std::printf("%.3f connected\n", now_ms());
    std::fflush(stdout);
    const double until = now_ms() + hold_ms;
    std::vector<std::uint8_t> pending;
    unsigned frames = 0;
    for (;;) {
        const double left = until - now_ms();
        if (left <= 0) {
            std::printf("%.3f open %u\n", now_ms(), frames);
            return 0;
        }
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left) + 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        std::uint8_t chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            pending.insert(pending.end(), chunk, chunk + got);
            frames += print_frames(pending);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        std::printf("%.3f closed %u %.3f\n", now_ms(), frames, clock_ms(CLOCK_REALTIME));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int wait_ms = 2000;
    int hold_ms = -1;
    std::string path = padlark::voicewire::kSocketPath;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--wait") && i + 1 < argc) wait_ms = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--hold") && i + 1 < argc) hold_ms = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--socket") && i + 1 < argc) path = argv[++i];
        else {
            std::fprintf(stderr, "usage: padlark-voice-probe [--wait MS | --hold MS] [--socket PATH]\n");
            return 2;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("no connection: %s\n", std::strerror(errno));
        return 2;
    }
    if (hold_ms >= 0) return hold(fd, hold_ms);
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    const int n = ::poll(&p, 1, wait_ms);
    if (n == 0) {
        std::printf("served\n");
        return 0;
    }
    char byte;
    if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
        std::printf("served (data arrived)\n");
        return 0;
    }
    std::printf("refused\n");
    return 1;
}
