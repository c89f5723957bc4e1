// Who may read the voice stream. The helper authorises by user: a peer is served only when the
// user it runs as (SO_PEERCRED) has an active local session on a seat, that is, is the person at
// this machine. No check of the peer's program can hold on its own on Linux: a process may
// connect and hand the socket on (fork, exec, descriptor passing) to anything its user runs.
//
// Where the peer's /proc entry can be read (the helper runs as that user, or as root in tests),
// the program it runs must also be the installed Padlark program; a program file that a package
// upgrade has replaced still counts as installed. Every look-up goes through the peer's pidfd,
// so a process id that has been reused cannot pass for the peer.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace padlark::voicehelper {

class PeerVerifier {
public:
    virtual ~PeerVerifier() = default;
    // True when the process at the other end of the connected socket fd may receive frames.
    // Otherwise false, with the line to log in *refusal.
    virtual bool verify(int fd, std::string* refusal) = 0;
};

// The refusal for a peer whose program is not the installed one.
inline constexpr const char* kNotPadlarkLine = "refused a connection that isn't the signed Padlark app\n";

// Which users are at the machine now.
class SeatSessions {
public:
    virtual ~SeatSessions() = default;
    // True when uid owns a session that is active, local (not remote) and attached to a seat.
    virtual bool active_on_seat(uid_t uid) = 0;
};

// systemd-logind's view, through sd-login (it reads logind's state under /run/systemd).
class LogindSeatSessions final : public SeatSessions {
public:
    bool active_on_seat(uid_t uid) override;
};

// A fixed set of users, for tests and for machines without logind.
class FixedSeatSessions final : public SeatSessions {
public:
    explicit FixedSeatSessions(std::set<uid_t> uids) : uids_(std::move(uids)) {}
    bool active_on_seat(uid_t uid) override { return uids_.count(uid) != 0; }

private:
    std::set<uid_t> uids_;
};

enum class RunningProgram { installed, other, unreadable };

// What the process behind pidfd (or pid, when pidfd is -1) runs, compared with the installed
// program: the same file, the same path (also when the file has been replaced since the process
// started, which /proc shows as "PATH (deleted)"), another program, or unreadable to us.
RunningProgram running_program(int pidfd, pid_t pid, const std::string& installed_program);

class UserPeerVerifier final : public PeerVerifier {
public:
    UserPeerVerifier(SeatSessions& seats, std::string installed_program)
        : seats_(seats), program_(std::move(installed_program)) {}
    bool verify(int fd, std::string* refusal) override;

private:
    SeatSessions& seats_;
    std::string program_;
};

// The peer's user, from SO_PEERCRED; false when the kernel cannot say.
bool peer_uid(int fd, uid_t* uid);

}  // namespace padlark::voicehelper
