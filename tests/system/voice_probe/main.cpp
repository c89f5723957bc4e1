// padlark-voice-probe: connects to the voice helper's socket as the calling user and says whether
// the helper keeps the connection ("served": still open after MS milliseconds) or closes it
// ("refused"). Exit status 0 served, 1 refused, 2 could not connect.
//
//   padlark-voice-probe [--wait MS] [--socket PATH]
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "voicehelper/voice_wire.h"

int main(int argc, char** argv) {
    int wait_ms = 2000;
    std::string path = padlark::voicewire::kSocketPath;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--wait") && i + 1 < argc) wait_ms = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--socket") && i + 1 < argc) path = argv[++i];
        else {
            std::fprintf(stderr, "usage: padlark-voice-probe [--wait MS] [--socket PATH]\n");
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
