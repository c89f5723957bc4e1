#include "voicehelper/helper_daemon.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "voicehelper/frame_stream.h"
#include "voicehelper/helper_log.h"
#include "voicehelper/packet_source.h"
#include "voicehelper/peer_verifier.h"
#include "voicehelper/seat_sessions.h"
#include "voicehelper/trace_switch.h"

namespace padlark::voicehelper {

namespace {

// The signal handler only writes a byte here; the loops restore tracing and return, where
// starting processes and writing messages is safe.
std::atomic<int> g_term_fd{-1};

void on_term(int) {
    const int saved = errno;
    const int fd = g_term_fd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

class Signals {
public:
    explicit Signals(int term_fd) {
        g_term_fd.store(term_fd);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &old_pipe_);
        struct sigaction term {};
        term.sa_handler = on_term;
        term.sa_flags = SA_RESTART;  // the loops wait in poll, which the self-pipe wakes anyway
        sigemptyset(&term.sa_mask);
        ::sigaction(SIGTERM, &term, &old_term_);
        ::sigaction(SIGINT, &term, &old_int_);
    }
    ~Signals() {
        ::sigaction(SIGINT, &old_int_, nullptr);
        ::sigaction(SIGTERM, &old_term_, nullptr);
        ::sigaction(SIGPIPE, &old_pipe_, nullptr);
        g_term_fd.store(-1);
    }

private:
    struct sigaction old_pipe_ {};
    struct sigaction old_term_ {};
    struct sigaction old_int_ {};
};

using Clock = std::chrono::steady_clock;

// Refusals are logged at most once per interval; the ones in between are counted and the count
// is written with the next line, or once the interval has passed, so a flood of connections
// cannot flood the log.
class RefusalLog {
public:
    RefusalLog(const HelperLog& log, int interval_ms) : log_(log), interval_(interval_ms) {}

    void refused(const std::string& line) {
        const auto now = Clock::now();
        if (logged_ && now - last_ < interval_) {
            ++suppressed_;
            return;
        }
        write_count();
        log_.line("%s", line.c_str());
        logged_ = true;
        last_ = now;
    }
    // Writes the count once the interval has passed since the last line.
    void flush_due() {
        if (suppressed_ > 0 && Clock::now() - last_ >= interval_) {
            write_count();
            last_ = Clock::now();
        }
    }
    // How long a wait may last before flush_due has something to do; -1: no limit.
    int wait_ms() const {
        if (suppressed_ == 0) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last_ + interval_ - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

private:
    void write_count() {
        if (suppressed_ == 0) return;
        log_.line("refused %u more connections since the last message\n", suppressed_);
        suppressed_ = 0;
    }
    const HelperLog& log_;
    std::chrono::milliseconds interval_;
    Clock::time_point last_{};
    bool logged_ = false;
    unsigned suppressed_ = 0;
};

// Notices a client that has stopped reading: frames it has not read stay queued on its socket
// (SIOCOUTQ). The queue may grow while the client reads, but it never stays non-empty without
// ever shrinking for long unless the client has stopped.
class StallWatch {
public:
    explicit StallWatch(int fd) : fd_(fd) {}
    // True when unread frames have been waiting, never shrinking, for stall_ms.
    bool stalled(int stall_ms) {
        int queued = 0;
        if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) queued = 0;
        const auto now = Clock::now();
        if (queued <= 0 || queued < last_) {
            waiting_ = false;
        } else if (!waiting_) {
            waiting_ = true;
            since_ = now;
        }
        last_ = queued;
        return waiting_ && now - since_ >= std::chrono::milliseconds(stall_ms);
    }
    bool waiting() const { return waiting_; }

private:
    int fd_;
    int last_ = 0;
    bool waiting_ = false;
    Clock::time_point since_{};
};

class Helper {
public:
    Helper(const HelperConfig& c, int term_read)
        : c_(c), log_(c.log_fd), refusals_(log_, c.refusal_log_ms),
          marker_(*c.trace, c.marker_dir, c.marker_file, log_), stream_(c.directory), term_(term_read) {}
    ~Helper() {
        if (listen_ >= 0) ::close(listen_);
    }

    int run();

private:
    bool listen_on_socket();
    int accept_padlark();
    bool same_user(int client, int successor);
    bool pause(int ms);  // false when a termination signal came first
    // Runs sessions, one after another while clients hand over; false on termination.
    bool serve(int client);
    void end_session(int client);
    // Writes how many received packets were dropped as not the remote's voice, when the count
    // has grown and the last such line is at least drop_log_ms old.
    void log_drops();

    const HelperConfig& c_;
    HelperLog log_;
    RefusalLog refusals_;
    TraceMarker marker_;
    FrameStream stream_;
    int term_;
    int listen_ = -1;
    std::uint64_t drops_logged_ = 0;
    Clock::time_point drops_logged_at_{};
    bool drops_ever_logged_ = false;
};

int Helper::run() {
    marker_.restore();
    if (!listen_on_socket()) return 1;
    for (;;) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {term_, POLLIN, 0}};
        const int polled = ::poll(fds, 2, refusals_.wait_ms());
        refusals_.flush_due();
        if (polled < 0 && errno != EINTR) {
            if (!pause(c_.accept_retry_ms)) break;
            continue;
        }
        if (polled <= 0) continue;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = accept_padlark();
        if (client < 0) {
            // A refused peer is not waited for: a pause would only hold up the next caller.
            if (errno != EINTR && errno != EPERM && !pause(c_.accept_retry_ms)) break;
            continue;
        }
        if (!serve(client)) break;
    }
    marker_.restore();
    return 0;
}

bool Helper::listen_on_socket() {
    ::unlink(c_.socket_path.c_str());
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (c_.socket_path.size() >= sizeof addr.sun_path) {
        log_.line("socket: %s\n", std::strerror(ENAMETOOLONG));
        return false;
    }
    std::memcpy(addr.sun_path, c_.socket_path.data(), c_.socket_path.size());
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 2) != 0) {
        log_.line("socket: %s\n", std::strerror(errno));
        return false;
    }
    ::chmod(c_.socket_path.c_str(), 0666);
    log_.line("padlark voice helper listening on %s\n", c_.socket_path.c_str());
    return true;
}

int Helper::accept_padlark() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    std::string refusal = kNoCredentialsLine;
    if (c_.verifier != nullptr && c_.verifier->verify(fd, &refusal)) return fd;
    refusals_.refused(refusal);
    ::close(fd);
    errno = EPERM;
    return -1;
}

// Only the user being served may take the stream over; anyone else waits for the session to end.
// A user who has left the seat has no claim left: whoever the verifier let in takes over.
bool Helper::same_user(int client, int successor) {
    uid_t a = 0, b = 0;
    if (peer_uid(client, &a) && peer_uid(successor, &b) && a == b) return true;
    if (!c_.seats->active_on_seat(a)) {
        log_.line("uid %u is at the seat now, ending the stream of uid %u\n", static_cast<unsigned>(b),
                  static_cast<unsigned>(a));
        return true;
    }
    char line[128];
    std::snprintf(line, sizeof line, "refused a connection from uid %u while uid %u is being served\n",
                  static_cast<unsigned>(b), static_cast<unsigned>(a));
    refusals_.refused(line);
    ::close(successor);
    return false;
}

bool Helper::pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pollfd p{term_, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        const int r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r < 0 && errno == EINTR) continue;
        return r == 0;
    }
}

bool Helper::serve(int client) {
    while (client >= 0) {
        log_.line("Padlark connected, starting trace\n");
        stream_.begin_session(client);
        if (marker_.ensure_on() && !pause(c_.settle_ms)) {
            end_session(client);
            return false;
        }
        if (!c_.source->start(stream_)) {
            log_.line("Bluetooth trace service unavailable\n");
            stream_.set_client_fd(-1);
            marker_.restore();
            ::close(client);
            return pause(c_.abort_pause_ms);
        }

        // A write to a client that has stopped reading fails after a second instead of holding
        // the packet thread forever.
        const timeval send_limit{c_.stall_ms / 1000, (c_.stall_ms % 1000) * 1000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
        StallWatch stall(client);
        uid_t served = 0;
        const bool served_known = peer_uid(client, &served);
        const int seat_fd = c_.seats->change_fd();
        int successor = -1;
        for (;;) {
            pollfd fds[4] = {{client, POLLIN, 0}, {listen_, POLLIN, 0}, {term_, POLLIN, 0}, {seat_fd, POLLIN, 0}};
            int timeout = stall.waiting() ? c_.stall_check_ms : c_.poll_timeout_ms;
            const int refusal_wait = refusals_.wait_ms();
            if (refusal_wait >= 0 && refusal_wait < timeout) timeout = refusal_wait;
            const int polled = ::poll(fds, seat_fd >= 0 ? 4 : 3, timeout);
            if (polled < 0) {
                if (errno == EINTR) continue;
                break;
            }
            refusals_.flush_due();
            log_drops();
            if (fds[2].revents) {
                end_session(client);
                return false;
            }
            if (stream_.client_gone()) break;
            // The seats are looked at again when they changed, on every timeout as a backstop,
            // and on every wake-up when no change can be heard.
            const bool seats_changed = seat_fd >= 0 && (fds[3].revents & POLLIN);
            if (seats_changed) c_.seats->take_changes();
            if ((seats_changed || polled == 0 || seat_fd < 0) &&
                (!served_known || !c_.seats->active_on_seat(served))) {
                log_.line("uid %u is no longer at the seat, ending its stream\n", static_cast<unsigned>(served));
                break;
            }
            if (stall.stalled(c_.stall_ms)) {
                log_.line("Padlark stopped reading its voice stream, dropping it\n");
                break;
            }
            if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
                // Whatever the client sends is read in blocks and thrown away.
                static char discard[4096];
                const ssize_t n = ::recv(client, discard, sizeof discard, MSG_DONTWAIT);
                if (n == 0) break;
                if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
            }
            if (fds[1].revents & POLLIN) {
                successor = accept_padlark();
                if (successor >= 0 && same_user(client, successor)) break;
                successor = -1;
            }
        }
        end_session(client);
        log_.line("Padlark disconnected, trace stopped\n");
        client = successor;
    }
    return true;
}

void Helper::log_drops() {
    const std::uint64_t dropped = stream_.dropped();
    if (dropped == drops_logged_) return;
    const auto now = Clock::now();
    if (drops_ever_logged_ && now - drops_logged_at_ < std::chrono::milliseconds(c_.drop_log_ms)) return;
    log_.line("dropped %llu received packets that were not the remote's voice\n",
              static_cast<unsigned long long>(dropped - drops_logged_));
    drops_logged_ = dropped;
    drops_logged_at_ = now;
    drops_ever_logged_ = true;
}

void Helper::end_session(int client) {
    // No new frames for this client; a write the handler is blocked in fails at once, and once
    // the source has stopped nothing can write to the descriptor any more, so it can be closed
    // without another thread touching a reused number.
    stream_.set_client_fd(-1);
    ::shutdown(client, SHUT_RDWR);
    c_.source->stop();
    marker_.restore();
    ::close(client);
}

}  // namespace

int run_helper(const HelperConfig& config) {
    if (config.verifier == nullptr || config.seats == nullptr || config.trace == nullptr ||
        config.source == nullptr)
        return 1;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        HelperLog(config.log_fd).line("socket: %s\n", std::strerror(errno));
        return 1;
    }
    int status;
    {
        Signals signals(pipe_fds[1]);
        Helper helper(config, pipe_fds[0]);
        status = helper.run();
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return status;
}

}  // namespace padlark::voicehelper
