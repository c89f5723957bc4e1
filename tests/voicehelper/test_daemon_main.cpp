// A daemon for tests that run it as a separate process: the real daemon loop and the real
// user check, with a btsnoop capture as the packet source and a trace switch that writes
// what it is asked to a file. Not installed.
//
//   voicehelper-test-daemon --socket PATH --state DIR --capture FILE --trace-log FILE
//                           [--trace-off] [--seat-uid UID]... [--logind]
//       --seat-uid: the users taken to be at a seat (default: the daemon's own user)
//       --logind: ask sd-login instead, which reads logind's state under /run/systemd
//   voicehelper-test-daemon --connect PATH [--wait-for FILE]
//       connect (once FILE exists), read to the end, print the byte count
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "tests/voicehelper/fixture/capture_builder.h"
#include "voicehelper/btsnoop_reader.h"
#include "voicehelper/helper_daemon.h"
#include "voicehelper/packet_source.h"
#include "voicehelper/peer_verifier.h"
#include "voicehelper/seat_sessions.h"
#include "voicehelper/trace_switch.h"

namespace {

using namespace padlark::voicehelper;

class FileTraceSwitch final : public TraceSwitch {
public:
    FileTraceSwitch(std::string path, bool on) : path_(std::move(path)), on_(on) {}
    bool probe_on() override {
        note("probe");
        return on_;
    }
    void switch_on() override { note("on"); }
    void switch_off() override { note("off"); }
    void nudge() override { note("nudge"); }

private:
    void note(const char* what) {
        if (std::FILE* f = std::fopen(path_.c_str(), "a")) {
            std::fprintf(f, "%s\n", what);
            std::fclose(f);
        }
    }
    std::string path_;
    bool on_;
};

// Replays the capture once per session, then waits to be stopped.
class CaptureSource final : public PacketSource {
public:
    explicit CaptureSource(std::string path) : path_(std::move(path)) {}
    ~CaptureSource() override { stop(); }
    bool start(RecordSink& sink) override {
        std::string error;
        if (!reader_.open(path_, &error)) return false;
        stopping_ = false;
        thread_ = std::thread([this, &sink] {
            std::string ignored;
            reader_.replay(sink, &ignored);
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        return true;
    }
    void stop() override {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string path_;
    BtsnoopReader reader_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

int connect_and_drain(const char* path, const std::string& wait_for) {
    while (!wait_for.empty() && ::access(wait_for.c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
    long total = 0;
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += n;
    std::printf("%ld\n", total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socket, state, capture, trace_log;
    bool logind = false;
    bool trace_on = true;
    std::set<uid_t> seat_uids;
    if (argc >= 3 && std::string(argv[1]) == "--connect")
        return connect_and_drain(argv[2], argc >= 5 && std::string(argv[3]) == "--wait-for" ? argv[4] : "");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--trace-off") {
            trace_on = false;
            continue;
        }
        if (a == "--logind") {
            logind = true;
            continue;
        }
        if (a == "--socket") socket = next;
        else if (a == "--state") state = next;
        else if (a == "--capture") capture = next;
        else if (a == "--trace-log") trace_log = next;
        else if (a == "--seat-uid") seat_uids.insert(static_cast<uid_t>(std::stoul(next)));
        else return 2;
        ++i;
    }
    FileTraceSwitch trace(trace_log, trace_on);
    if (seat_uids.empty()) seat_uids.insert(::getuid());
    FixedSeatSessions fixed(seat_uids);
    LogindSeatSessions from_logind;
    SeatSessions& seats = logind ? static_cast<SeatSessions&>(from_logind) : fixed;
    UserPeerVerifier verifier(seats);
    CaptureSource source(capture);
    HelperConfig config;
    config.socket_path = socket;
    config.marker_dir = state;
    config.marker_file = state + "/hci-trace-enabled-by-padlark";
    config.verifier = &verifier;
    config.seats = &seats;
    padlark::testing::AddressDirectory remotes;  // the captures' remote
    config.directory = &remotes;
    config.trace = &trace;
    config.source = &source;
    return run_helper(config);
}
