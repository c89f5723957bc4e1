// Who may read the voice stream: only the installed Padlark program. The helper asks the kernel
// who is on the other end of the socket (SO_PEERCRED, and the peer's pidfd where the kernel has
// one, so a recycled process id cannot pass for the peer) and compares the file that process is
// running with the installed program, by device and inode.
#pragma once

#include <string>

namespace padlark::voicehelper {

class PeerVerifier {
public:
    virtual ~PeerVerifier() = default;
    // True when the process at the other end of the connected socket fd may receive frames.
    virtual bool verify(int fd) = 0;
};

class ExecutablePeerVerifier final : public PeerVerifier {
public:
    explicit ExecutablePeerVerifier(std::string installed_program)
        : program_(std::move(installed_program)) {}
    bool verify(int fd) override;

private:
    std::string program_;
};

}  // namespace padlark::voicehelper
