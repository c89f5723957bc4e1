#include "voicehelper/helper_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "voicehelper/frame_stream.h"
#include "voicehelper/helper_log.h"
#include "voicehelper/packet_source.h"
#include "voicehelper/peer_verifier.h"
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

class Helper {
public:
    Helper(const HelperConfig& c, int term_read)
        : c_(c), log_(c.log_fd), marker_(*c.trace, c.marker_dir, c.marker_file, log_),
          term_(term_read) {}
    ~Helper() {
        if (listen_ >= 0) ::close(listen_);
    }

    int run();

private:
    bool listen_on_socket();
    int accept_padlark();
    bool pause(int ms);  // false when a termination signal came first
    // Runs sessions, one after another while clients hand over; false on termination.
    bool serve(int client);
    void end_session(int client);

    const HelperConfig& c_;
    HelperLog log_;
    TraceMarker marker_;
    FrameStream stream_;
    int term_;
    int listen_ = -1;
};

int Helper::run() {
    marker_.restore();
    if (!listen_on_socket()) return 1;
    for (;;) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {term_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            if (!pause(c_.accept_retry_ms)) break;
            continue;
        }
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = accept_padlark();
        if (client < 0) {
            if (errno != EINTR && !pause(c_.accept_retry_ms)) break;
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
    if (c_.verifier != nullptr && c_.verifier->verify(fd)) return fd;
    log_.line("refused a connection that isn't the signed Padlark app\n");
    ::close(fd);
    errno = EPERM;
    return -1;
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

        int successor = -1;
        for (;;) {
            pollfd fds[3] = {{client, POLLIN, 0}, {listen_, POLLIN, 0}, {term_, POLLIN, 0}};
            if (::poll(fds, 3, c_.poll_timeout_ms) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[2].revents) {
                end_session(client);
                return false;
            }
            if (stream_.client_gone()) break;
            if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
                char byte;
                ssize_t n = ::read(client, &byte, 1);
                if (n <= 0 && !(n < 0 && errno == EINTR)) break;
            }
            if (fds[1].revents & POLLIN) {
                successor = accept_padlark();
                if (successor >= 0) break;
            }
        }
        end_session(client);
        log_.line("Padlark disconnected, trace stopped\n");
        client = successor;
    }
    return true;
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
    if (config.verifier == nullptr || config.trace == nullptr || config.source == nullptr) return 1;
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
