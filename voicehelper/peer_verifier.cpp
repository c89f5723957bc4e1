/*
 * Decides whether a socket peer may receive frames: the kernel's SO_PEERCRED credentials give its
 * uid, and the seat sessions must report that uid as active on a seat.
 */
#include "voicehelper/peer_verifier.h"

#include <sys/socket.h>

#include <cstdio>

namespace padlark::voicehelper {

bool peer_uid(int fd, uid_t* uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    *uid = cred.uid;
    return true;
}

bool UserPeerVerifier::verify(int fd, std::string* refusal) {
    uid_t uid = 0;
    // Unreadable credentials refuse the peer before any seat lookup.
    if (!peer_uid(fd, &uid)) {
        *refusal = kNoCredentialsLine;
        return false;
    }
    if (!seats_.active_on_seat(uid)) {
        char line[128];
        std::snprintf(line, sizeof line, "refused a connection from uid %u, which has no active session on a seat\n",
                      static_cast<unsigned>(uid));
        *refusal = line;
        return false;
    }
    return true;
}

}  // namespace padlark::voicehelper
