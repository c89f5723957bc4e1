// padlark-remote-emulator: a remote of the remote table made real through /dev/uhid, for the
// system tests. It answers and records the enable report, plays padlark-capture records with
// their timing, and goes away and comes back on request.
//
//   padlark-remote-emulator --product PID [--control FIFO] [--play FILE]
//   padlark-remote-emulator --now     prints the monotonic clock in milliseconds
//
// Commands, one a line, on the control FIFO: "play FILE", "disconnect", "connect", "quit".
// SIGUSR1 disconnects, SIGUSR2 connects. Everything that happens is printed on standard output
// as "MS WHAT ...", MS the monotonic clock in milliseconds (shared with the X recorder).
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/remote_table.h"
#include "tests/system/remote_emulator/capture_file.h"
#include "tests/system/remote_emulator/emulated_remote.h"
#include "tests/system/remote_emulator/play_log.h"

namespace {

using padlark::system_test::CapturedReport;

// The signal handler sets these and the main loop clears them and acts on them between polls. A
// signal also interrupts poll, so the flag is seen without waiting for the timeout.
volatile sig_atomic_t g_signal_disconnect = 0;
volatile sig_atomic_t g_signal_connect = 0;

using padlark::system_test::hex;
using padlark::system_test::now_ms;

// Each line is stamped with now_ms, the clock that --now prints. The flush makes each event
// visible at once to a reader on a pipe.
void say(const char* what, const std::string& rest = {}) {
    std::printf("%.3f %s%s%s\n", now_ms(), what, rest.empty() ? "" : " ", rest.c_str());
    std::fflush(stdout);
}

// uhid takes one whole uhid_event per write. A write interrupted by a signal is retried; any other
// failure, or a short write, is printed and gives false.
bool write_event(int fd, const uhid_event& ev) {
    for (;;) {
        const ssize_t n = ::write(fd, &ev, sizeof ev);
        if (n == static_cast<ssize_t>(sizeof ev)) return true;
        if (n < 0 && errno == EINTR) continue;
        say("error", std::string("uhid write: ") + (n < 0 ? std::strerror(errno) : "short write"));
        return false;
    }
}

// The device behind one /dev/uhid descriptor. It creates and destroys the device, holds a queue of
// reports that are due at set times, and answers the kernel's requests. created_ records whether
// the device exists.
class Remote {
public:
    Remote(int fd, const padlark::platform::RemoteModel& model) : fd_(fd), model_(model) {}

    bool connect() {
        // When the device already exists, nothing is done, so a repeated connect command or
        // SIGUSR2 does not create a second device.
        if (created_) return true;
        const std::vector<std::uint8_t> rd = padlark::system_test::report_descriptor(model_);
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::snprintf(reinterpret_cast<char*>(ev.u.create2.name), sizeof ev.u.create2.name, "Emulated %s",
                      model_.name.c_str());
        std::snprintf(reinterpret_cast<char*>(ev.u.create2.phys), sizeof ev.u.create2.phys, "00:00:00:00:00:01");
        // The uniq address ends in the two bytes of the product id: product 614 (0x0266) gives
        // 5c:f7:e6:00:02:66.
        std::snprintf(reinterpret_cast<char*>(ev.u.create2.uniq), sizeof ev.u.create2.uniq, "5c:f7:e6:00:%02x:%02x",
                      (model_.product >> 8) & 0xFF, model_.product & 0xFF);
        ev.u.create2.rd_size = static_cast<__u16>(rd.size());
        ev.u.create2.bus = 0x05;  // BUS_BLUETOOTH
        ev.u.create2.vendor = 0x004c;
        ev.u.create2.product = static_cast<__u32>(model_.product);
        std::memcpy(ev.u.create2.rd_data, rd.data(), rd.size());
        if (!write_event(fd_, ev)) return false;
        // created_ is set only after the kernel has taken the create event, so a failed connect
        // can be tried again.
        created_ = true;
        say("connected", std::to_string(model_.product) + " descriptor " + hex(rd.data(), rd.size()));
        return true;
    }

    void disconnect() {
        if (!created_) return;
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        write_event(fd_, ev);
        created_ = false;
        // Destroying the device also drops queued reports, end markers included, and the last
        // consumer report. A device connected again therefore has no playback pending and sends
        // its first button state as a change.
        queue_.clear();
        last_consumer_.clear();
        say("disconnected");
    }

    // Queues a record's reports, timed from now.
    void play(const std::string& path) {
        std::ifstream in(path);
        if (!in) {
            say("error", "cannot read " + path);
            return;
        }
        std::vector<CapturedReport> reports;
        std::string error;
        if (!padlark::system_test::read_capture(in, model_.product, &reports, &error)) {
            say("error", path + ": " + error);
            return;
        }
        // Each report is due at now plus its offset from the record's first report. In a record
        // whose first report is at 1200 and another at 1250, the second goes out 50 ms after play.
        const double start = now_ms();
        const long first = reports.empty() ? 0 : reports.front().ms;
        for (auto& r : reports) queue_.push_back(Due{start + static_cast<double>(r.ms - first), std::move(r.bytes)});
        // The marker takes the last queued time, or now when the queue is empty, so "played" is
        // printed right after the last report. A record played while another is still queued goes
        // in behind it, because send_due looks only at the front.
        queue_.push_back(Due{queue_.empty() ? start : queue_.back().at, {}});  // the end marker
        say("play", path + " " + std::to_string(reports.size()) + " reports");
    }

    // Sends what is due; returns the milliseconds until the next report, or -1 when none waits.
    int send_due() {
        while (!queue_.empty() && queue_.front().at <= now_ms()) {
            Due d = std::move(queue_.front());
            queue_.pop_front();
            if (d.bytes.empty()) {
                say("played");
                continue;
            }
            // A record played while disconnected still runs on its timing, but its reports are
            // dropped.
            if (!created_) continue;
            uhid_event ev{};
            ev.type = UHID_INPUT2;
            ev.u.input2.size = static_cast<__u16>(d.bytes.size());
            std::memcpy(ev.u.input2.data, d.bytes.data(), d.bytes.size());
            write_event(fd_, ev);
            say("sent", hex(d.bytes.data(), d.bytes.size()));
            // The buttons also go out through the consumer collection when they change.
            std::vector<std::uint8_t> consumer;
            // The consumer report goes out only when it differs from the last one sent. Two click
            // reports in a row therefore give a single 40 01.
            if (padlark::system_test::consumer_report_for(model_, d.bytes, &consumer) && consumer != last_consumer_) {
                last_consumer_ = consumer;
                uhid_event c{};
                c.type = UHID_INPUT2;
                c.u.input2.size = static_cast<__u16>(consumer.size());
                std::memcpy(c.u.input2.data, consumer.data(), consumer.size());
                write_event(fd_, c);
                say("sent", hex(consumer.data(), consumer.size()));
            }
        }
        if (queue_.empty()) return -1;
        const double wait = queue_.front().at - now_ms();
        // One millisecond is added so poll does not wake just before the report is due. With 2.3
        // ms left the timeout is 3; an overdue report gives 0.
        return wait < 0 ? 0 : static_cast<int>(wait) + 1;
    }

    // Answers what the kernel asks of the device.
    void on_event() {
        uhid_event ev{};
        const ssize_t n = ::read(fd_, &ev, sizeof ev);
        // The descriptor does not block, so a read with nothing waiting fails and is ignored.
        if (n <= 0) return;
        switch (ev.type) {
            case UHID_START: say("start"); break;
            case UHID_STOP: say("stop"); break;
            case UHID_OPEN: say("open"); break;
            case UHID_CLOSE: say("close"); break;
            case UHID_OUTPUT: say("output", hex(ev.u.output.data, ev.u.output.size)); break;
            // Every set-report is printed and answered with success, so the enable report reaches
            // the caller as accepted.
            case UHID_SET_REPORT: {
                const auto& r = ev.u.set_report;
                say("set-report", hex(r.data, r.size));
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = r.id;
                reply.u.set_report_reply.err = 0;
                write_event(fd_, reply);
                break;
            }
            // Get-report requests are printed and refused with EIO.
            case UHID_GET_REPORT: {
                say("get-report", std::to_string(ev.u.get_report.rnum));
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = ev.u.get_report.id;
                reply.u.get_report_reply.err = EIO;
                write_event(fd_, reply);
                break;
            }
            default: break;
        }
    }

private:
    struct Due {
        double at;
        std::vector<std::uint8_t> bytes;  // empty: the end of a played record
    };
    int fd_;
    const padlark::platform::RemoteModel& model_;
    bool created_ = false;
    std::deque<Due> queue_;
    std::vector<std::uint8_t> last_consumer_;
};

// Returns false on "quit".
bool run_command(Remote& remote, const std::string& line) {
    // Lines arrive without their newline. A blank line does nothing and quit ends the loop.
    if (line.empty()) return true;
    if (line == "quit") return false;
    if (line == "disconnect") remote.disconnect();
    else if (line == "connect") remote.connect();
    else if (line.rfind("play ", 0) == 0) remote.play(line.substr(5));
    else say("error", "unknown command \"" + line + "\"");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int product = 0;
    std::string control, play;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--now") {  // the clock every line is stamped with, for scripts that compare
            std::printf("%.3f\n", now_ms());
            return 0;
        }
        if (a == "--product" && i + 1 < argc) product = std::atoi(argv[++i]);
        else if (a == "--control" && i + 1 < argc) control = argv[++i];
        else if (a == "--play" && i + 1 < argc) play = argv[++i];
        else {
            std::fprintf(stderr, "usage: padlark-remote-emulator --product PID [--control FIFO] [--play FILE]\n");
            return 2;
        }
    }
    const padlark::platform::RemoteModel* model = padlark::platform::remote_table().find(product);
    if (!model) {
        std::fprintf(stderr, "padlark-remote-emulator: product %d is not in the remote table\n", product);
        return 2;
    }
    const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "padlark-remote-emulator: /dev/uhid: %s\n", std::strerror(errno));
        return 1;
    }
    int control_fd = -1;
    if (!control.empty()) {
        if (::mkfifo(control.c_str(), 0600) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "padlark-remote-emulator: %s: %s\n", control.c_str(), std::strerror(errno));
            return 1;
        }
        // Opened for writing too, so that the last writer closing it is not an end of file.
        control_fd = ::open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (control_fd < 0) {
            std::fprintf(stderr, "padlark-remote-emulator: %s: %s\n", control.c_str(), std::strerror(errno));
            return 1;
        }
    }
    struct sigaction sa {};
    // The handler only sets flags; connect and disconnect run later in the main loop.
    sa.sa_handler = [](int s) {
        if (s == SIGUSR1) g_signal_disconnect = 1;
        else g_signal_connect = 1;
    };
    sigaction(SIGUSR1, &sa, nullptr);
    sigaction(SIGUSR2, &sa, nullptr);
    // With SIGPIPE ignored, a closed pipe on standard output makes printing fail instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    Remote remote(fd, *model);
    if (!remote.connect()) return 1;
    if (!play.empty()) remote.play(play);

    std::string pending;
    for (;;) {
        if (g_signal_disconnect) {
            g_signal_disconnect = 0;
            remote.disconnect();
        }
        if (g_signal_connect) {
            g_signal_connect = 0;
            remote.connect();
        }
        const int wait = remote.send_due();
        // Without a control FIFO, a --play run ends once its queue is empty, which is after
        // "played". Without --play it keeps running and answers signals.
        if (control_fd < 0 && wait < 0 && !play.empty()) break;  // played the file; nothing else to do
        pollfd fds[2] = {{fd, POLLIN, 0}, {control_fd, POLLIN, 0}};
        // The wait lasts until the next report is due, or 200 ms when nothing is queued, so the
        // signal flags are checked at least that often.
        const int n = ::poll(fds, control_fd >= 0 ? 2 : 1, wait < 0 ? 200 : wait);
        if (n < 0 && errno != EINTR) break;
        // A timeout or EINTR goes back to the signal checks and send_due.
        if (n <= 0) continue;
        if (fds[0].revents & POLLIN) remote.on_event();
        if (control_fd >= 0 && (fds[1].revents & POLLIN)) {
            char buffer[512];
            const ssize_t got = ::read(control_fd, buffer, sizeof buffer);
            // A command may be split over reads, so pending keeps a partial line until its newline
            // comes. quit stops before any later commands from the same read.
            if (got > 0) pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t eol;
            bool go_on = true;
            while (go_on && (eol = pending.find('\n')) != std::string::npos) {
                go_on = run_command(remote, pending.substr(0, eol));
                pending.erase(0, eol + 1);
            }
            if (!go_on) break;
        }
    }
    // Reached on quit, on a poll failure or at the end of a played file; the device is destroyed
    // before the descriptor closes.
    remote.disconnect();
    ::close(fd);
    return 0;
}
