// Who may read the voice stream. The helper authorises by user: a peer is served only when the
// user it runs as (SO_PEERCRED) has an active local session of class "user" on a seat, that is,
// is the person at this machine. The peer's program is not checked: no such check can hold on
// Linux (a process may connect and hand the socket on, through fork, exec or descriptor passing,
// to anything its user runs), and the installed helper cannot see other users' processes at
// all. The seat's user is served whatever program that user runs.
#pragma once

#include <sys/types.h>

#include <string>

#include "voicehelper/seat_sessions.h"

namespace padlark::voicehelper {

class PeerVerifier {
public:
    virtual ~PeerVerifier() = default;
    // True when the process at the other end of the connected socket fd may receive frames.
    // Otherwise false, with the line to log in *refusal.
    virtual bool verify(int fd, std::string* refusal) = 0;
};

// The refusal for a peer whose credentials cannot be read.
inline constexpr const char* kNoCredentialsLine = "refused a connection whose user cannot be told\n";

class UserPeerVerifier final : public PeerVerifier {
public:
    explicit UserPeerVerifier(SeatSessions& seats) : seats_(seats) {}
    bool verify(int fd, std::string* refusal) override;

private:
    SeatSessions& seats_;
};

// The peer's user, from SO_PEERCRED; false when the kernel cannot say.
bool peer_uid(int fd, uid_t* uid);

}  // namespace padlark::voicehelper
