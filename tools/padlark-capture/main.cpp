// padlark-capture: records what the connected remotes send (every hidraw report and evdev
// event with its time) in a text form padlark-replay runs unchanged; with --calibrate, measures
// a remote's raw touch ranges and writes its row to the user's remote table.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/calibration.h"
#include "platform/linux/remote_source.h"
#include "platform/linux/udev_directory.h"
#include "platform/remote_table.h"

namespace {

using padlark::platform::remote_table;
using padlark::platform::RemoteModel;
using padlark::platform::linux_os::NodeInfo;
using padlark::platform::linux_os::NodeKind;

// The line formats listed here are the ones capture() writes. Header lines start with #, every
// other line starts with milliseconds since the start, and the attach lines are written at 0.
const char* const kHelp =
    "usage: padlark-capture [--seconds N] [--output FILE]\n"
    "       padlark-capture --calibrate PID [--seconds N]\n"
    "\n"
    "Records, for every connected remote (vendor 004c, a product in the remote table), its\n"
    "report descriptor and every hidraw report and evdev event for N seconds (default 10).\n"
    "Quit Padlark first: while it runs it holds the remote's buttons. The remote's enable\n"
    "reports are sent at the start, as Padlark does, so that its touches arrive.\n"
    "\n"
    "The record is text (standard output, or FILE written whole at the end):\n"
    "  # lines          a header: the remotes, their nodes, descriptors and collections\n"
    "  MS hid-attach PID [HEX...]         a remote's hidraw node (its enable reports go out) and\n"
    "                                     its report descriptor\n"
    "  MS buttons-attach PID              a remote's button node\n"
    "  MS hid PID HEX...                  one hidraw report, bytes as read, report id first\n"
    "  MS evdev PID TYPE CODE VALUE       one evdev event of a remote's node\n"
    "MS is milliseconds since the start. padlark-replay runs such a file as it is:\n"
    "  padlark-replay --debug capture.txt\n"
    "\n"
    "--calibrate PID asks you to stroke the pad's edges for N seconds (default 8), measures the\n"
    "raw x, y and pressure ranges, and writes that model's row to ~/.config/padlark/remotes.conf\n"
    "(other rows are kept), printing what changed. Restart Padlark to use it.\n";

// A remote's node together with its open descriptor. A value of -1 means not opened yet, and
// find_nodes returns every source in that state.
struct Source {
    NodeInfo node;
    int fd = -1;
};

// Asks udev for up to 32 nodes of the given kind from the remotes' vendor and keeps only those
// whose product the remote table knows. Nodes beyond the first 32 are never seen.
std::vector<Source> find_nodes(padlark::platform::linux_os::UdevDirectory& dir, NodeKind kind) {
    NodeInfo nodes[32];
    const int n = dir.list(kind, padlark::platform::linux_os::RemoteSource::kVendor, nodes, 32);
    std::vector<Source> out;
    for (int i = 0; i < n; ++i)
        if (remote_table().find(nodes[i].product)) out.push_back(Source{nodes[i], -1});
    return out;
}

// Uppercase two-digit bytes separated by single spaces, with none before the first: {0x01, 0xAB}
// gives "01 AB". The 4-byte buffer holds a space, two digits and the NUL.
std::string hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
        out += b;
    }
    return out;
}

// Sends each enable report of the node's model as a feature report and logs the result as a #
// line. The status is read as an errno value, with 0 meaning accepted. An unknown product sends
// nothing. s.fd must be open for writing.
void send_enable(const Source& s, std::ostream& out) {
    const RemoteModel* model = remote_table().find(s.node.product);
    if (!model) return;
    padlark::platform::linux_os::SystemHidrawAccess access;
    for (const auto& report : model->enable_reports) {
        const int status = access.set_feature(s.fd, report.data(), report.size());
        out << "# enable report " << hex(report.data(), report.size()) << " to " << s.node.devnode << ": "
            << (status == 0 ? "accepted" : std::strerror(status)) << "\n";
    }
}

// Writes the header line of a hidraw node and then its report descriptor as # lines. If either
// descriptor ioctl fails, only the header line is written.
void describe(const Source& s, std::ostream& out) {
    out << "# remote " << s.node.product << " (" << remote_table().name(s.node.product) << ") hidraw " << s.node.devnode;
    // The count is capped at the array size, so a node reporting more than kMaxCollections
    // collections cannot read past the arrays.
    for (int i = 0; i < s.node.collections && i < NodeInfo::kMaxCollections; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, " collection %04X:%02X", s.node.collection_page[i], s.node.collection_usage[i]);
        out << b;
    }
    out << "\n";
    int size = 0;
    if (ioctl(s.fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0) return;
    hidraw_report_descriptor desc{};
    // The kernel struct holds at most HID_MAX_DESCRIPTOR_SIZE bytes, so a larger reported size is
    // cut down to that.
    desc.size = static_cast<std::uint32_t>(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
    if (ioctl(s.fd, HIDIOCGRDESC, &desc) < 0) return;
    out << "# descriptor " << desc.size << " bytes:\n";
    // 32 bytes go on each line and the last line is shorter: a 70-byte descriptor gives lines of
    // 32, 32 and 6 bytes.
    for (std::uint32_t i = 0; i < desc.size; i += 32)
        out << "#   " << hex(desc.value + i, std::min<std::uint32_t>(32, desc.size - i)) << "\n";
}

// Writes the text to path.tmp, flushes it to disk and renames it over path, so path holds either
// the old text or the new text whole. On failure the temporary file is removed, error is set and
// path is left untouched.
bool write_atomically(const std::string& path, const std::string& text, std::string* error) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = tmp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried. A zero or failed write ends the loop with done short,
        // which fails the check below.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Uses the steady clock so that wall-clock changes during a recording cannot move the times
// backwards.
long ms_since(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Reads every source until the time is up, handing each hidraw report and evdev event over.
template <typename OnHid, typename OnEvent>
void record(std::vector<Source>& sources, int seconds, OnHid on_hid, OnEvent on_event) {
    // The pollfd entries line up with sources by index, which the read loop relies on.
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> fds;
    for (const Source& s : sources) fds.push_back(pollfd{s.fd, POLLIN, 0});
    long last_shown = -1;
    std::uint8_t buffer[4096];
    for (;;) {
        const long now = ms_since(start);
        if (now >= seconds * 1000L) break;
        // The countdown changes only on a new whole second. At 2500 ms into a 10 s run, last_shown
        // is 2 and the line shows 8 s left.
        if (now / 1000 != last_shown) {
            last_shown = now / 1000;
            std::fprintf(stderr, "\r%ld s left ", seconds - last_shown);
        }
        // The 100 ms timeout lets the loop see the deadline even when nothing arrives. Any poll
        // error other than EINTR ends the recording.
        if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A negative fd marks a node that went away. poll ignores such entries, and so does
            // this check.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            const Source& s = sources[i];
            // A hidraw read yields one report. An evdev read yields whole input_event records,
            // several at once if they were queued.
            const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
            // The time is taken after the read, so every event from one read shares it.
            const long t = ms_since(start);
            // The nodes are non-blocking, so EAGAIN only means nothing was left to read.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                std::fprintf(stderr, "\n%s went away\n", s.node.devnode);
                // Only the poll entry is cleared. The descriptor stays open and the caller closes
                // it with the others.
                fds[i].fd = -1;
                continue;
            }
            if (s.node.kind == NodeKind::Hidraw) {
                on_hid(t, s, buffer, static_cast<std::size_t>(n));
            } else {
                const auto* events = reinterpret_cast<const input_event*>(buffer);
                // The byte count divided by the record size gives the event count: 72 bytes hold 3
                // events where input_event is 24 bytes.
                for (std::size_t k = 0; k < static_cast<std::size_t>(n) / sizeof(input_event); ++k)
                    on_event(t, s, events[k]);
            }
        }
    }
    std::fprintf(stderr, "\rdone.        \n");
}

// Finds hidraw nodes and then input nodes, opens each one and writes its header, adds the attach
// lines at time 0, and records. Only then does it print or write the whole text in one piece.
int capture(int seconds, const char* output) {
    padlark::platform::linux_os::UdevDirectory dir;
    // Without udev no node can be listed, so there is nothing to record.
    if (!dir.available()) {
        std::fprintf(stderr, "padlark-capture: udev cannot be read, so no device can be found\n");
        return 1;
    }
    std::vector<Source> sources = find_nodes(dir, NodeKind::Hidraw);
    for (const Source& s : find_nodes(dir, NodeKind::Input)) sources.push_back(s);
    std::ostringstream out;
    std::time_t now = std::time(nullptr);
    char when[64];
    // Local wall-clock time is used only for the header. Record times come from the steady clock.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    out << "# padlark-capture " << when << ", " << seconds << " s\n";
    std::vector<Source> open;
    // Each source is copied, so the descriptor set here lives in the copy that goes into open.
    for (Source s : sources) {
        const bool hid = s.node.kind == NodeKind::Hidraw;
        // Hidraw nodes open read-write because enable reports are written to them, while input
        // nodes are only read. O_NONBLOCK is what lets record treat EAGAIN as nothing to read.
        s.fd = ::open(s.node.devnode, (hid ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        // A node that cannot be opened is noted in the header and left out, and recording goes on
        // with the others.
        if (s.fd < 0) {
            out << "# cannot open " << s.node.devnode << " of remote " << s.node.product << ": " << std::strerror(errno)
                << "\n";
            std::fprintf(stderr, "padlark-capture: cannot open %s: %s (see padlark-doctor)\n", s.node.devnode,
                         std::strerror(errno));
            continue;
        }
        if (hid) {
            describe(s, out);
            send_enable(s, out);
        } else {
            out << "# remote " << s.node.product << " input " << s.node.devnode << (s.node.multitouch ? " multitouch" : "")
                << (s.node.keys ? " keys" : "") << "\n";
        }
        open.push_back(s);
    }
    // An empty list covers both cases: no matching remote, and none that could be opened.
    if (open.empty()) {
        std::fprintf(stderr, "padlark-capture: no remote found (vendor 004c with a product in the remote table); "
                             "run padlark-doctor to see why\n");
        return 1;
    }
    // The descriptor goes with the node, so that the replay tells touch and button reports
    // apart by id as Padlark does.
    padlark::platform::linux_os::SystemHidrawAccess access;
    // Every opened hidraw node gets a hid-attach line at 0, with its descriptor in hex when it can
    // be read. Without a descriptor the line names only the product.
    for (const Source& s : open) {
        if (s.node.kind != NodeKind::Hidraw) continue;
        std::uint8_t descriptor[HID_MAX_DESCRIPTOR_SIZE];
        const int length = access.report_descriptor(s.fd, descriptor, sizeof descriptor);
        out << "0 hid-attach " << s.node.product;
        if (length > 0) out << " " << hex(descriptor, static_cast<std::size_t>(length));
        out << "\n";
    }
    // Only input nodes that report keys get a buttons-attach line. Other input nodes are still
    // recorded as evdev lines.
    for (const Source& s : open)
        if (s.node.kind == NodeKind::Input && s.node.keys) out << "0 buttons-attach " << s.node.product << "\n";
    std::fprintf(stderr, "Recording %d s from %zu node(s): touch the pad, press the buttons.\n", seconds, open.size());
    // Counts hid reports and evdev events together.
    long reports = 0;
    record(
        open, seconds,
        [&](long t, const Source& s, const std::uint8_t* bytes, std::size_t n) {
            out << t << " hid " << s.node.product << " " << hex(bytes, n) << "\n";
            ++reports;
        },
        [&](long t, const Source& s, const input_event& e) {
            out << t << " evdev " << s.node.product << " " << e.type << " " << e.code << " " << e.value << "\n";
            ++reports;
        });
    // Closes every node that was opened, including ones that went away during recording.
    for (const Source& s : open) ::close(s.fd);
    std::fprintf(stderr, "%ld reports and events recorded.\n", reports);
    // Without --output the record goes to standard output.
    if (!output) {
        std::fputs(out.str().c_str(), stdout);
        return 0;
    }
    std::string error;
    // The file is replaced whole, so an existing capture is never left half overwritten.
    if (!write_atomically(output, out.str(), &error)) {
        std::fprintf(stderr, "padlark-capture: cannot write %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "Written to %s.\n", output);
    return 0;
}

// Opens the first connected hidraw node of the given product and turns on its touches. It feeds
// every report for the given time to Calibration and then merges the measured row into the user's
// remote table.
int calibrate(std::int32_t pid, int seconds) {
    const RemoteModel* model = remote_table().find(pid);
    // Calibration measures touch ranges, so a model without a touch layout has nothing to measure.
    if (!model || model->layout == padlark::platform::TouchLayout::NoTouch) {
        std::fprintf(stderr, "padlark-capture: remote %d has no touch layout in the remote table\n", pid);
        return 1;
    }
    padlark::platform::linux_os::UdevDirectory dir;
    std::vector<Source> sources;
    // Only the first matching node is kept, even when several remotes of this product are
    // connected.
    for (Source s : find_nodes(dir, NodeKind::Hidraw))
        if (s.node.product == pid && sources.empty()) sources.push_back(s);
    if (sources.empty()) {
        std::fprintf(stderr, "padlark-capture: remote %d is not connected (no hidraw node)\n", pid);
        return 1;
    }
    Source& s = sources.front();
    s.fd = ::open(s.node.devnode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (s.fd < 0) {
        std::fprintf(stderr, "padlark-capture: cannot open %s: %s (see padlark-doctor)\n", s.node.devnode,
                     std::strerror(errno));
        return 1;
    }
    // The enable log has no place in this mode, so it is written to a stream that is then dropped.
    std::ostringstream ignored;
    send_enable(s, ignored);
    padlark::platform::linux_os::Calibration calibration(*model);
    std::fprintf(stderr,
                 "Calibrating %s: stroke your finger slowly along all four edges of the pad, round and round, "
                 "for %d seconds.\n",
                 remote_table().name(pid).c_str(), seconds);
    // Only hidraw reports are fed to the calibration. Evdev events are ignored.
    record(
        sources, seconds,
        [&](long, const Source&, const std::uint8_t* bytes, std::size_t n) { calibration.feed(bytes, n); },
        [](long, const Source&, const input_event&) {});
    ::close(s.fd);
    RemoteModel measured;
    std::string error;
    // When result fails, nothing is written and its reason is shown.
    if (!calibration.result(&measured, &error)) {
        std::fprintf(stderr, "padlark-capture: nothing written: %s\n", error.c_str());
        return 1;
    }
    const std::string path = padlark::platform::user_table_path();
    std::string text;
    // A missing or unreadable table leaves text empty, and replace_row then starts from nothing.
    if (std::ifstream in{path}) {
        std::stringstream b;
        b << in.rdbuf();
        text = b.str();
    }
    // For a path such as H/.config/padlark/remotes.conf, this creates H/.config and then
    // H/.config/padlark. mkdir results are not checked, so directories that already exist are
    // fine, and a real failure shows up at the write.
    const std::string dir_path = path.substr(0, path.rfind('/'));
    ::mkdir(dir_path.substr(0, dir_path.rfind('/')).c_str(), 0755);
    ::mkdir(dir_path.c_str(), 0755);
    // replace_row swaps in this model's row and keeps the rest of the existing text.
    if (!write_atomically(path, padlark::platform::linux_os::replace_row(text, measured), &error)) {
        std::fprintf(stderr, "padlark-capture: cannot write %s\n", error.c_str());
        return 1;
    }
    // Compares the table's model with the measured one to list each value that changed.
    const auto changes = padlark::platform::linux_os::row_changes(*model, measured);
    std::printf("Wrote the row of remote %d to %s from %d touch reports.\n", pid, path.c_str(), calibration.touches());
    if (changes.empty()) std::printf("Nothing changed.\n");
    for (const std::string& c : changes) std::printf("  %s\n", c.c_str());
    return 0;
}

// Parses text as a base-10 whole number within lo to hi inclusive. Trailing characters, an empty
// string or an overflow are refused, and out changes only on success: "12x" fails and "12" gives
// 12.
bool whole_number(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A seconds value of -1 means it was not given, so each mode picks its own default. A pid of 0
    // means no --calibrate, since a valid product id is at least 1.
    long seconds = -1, pid = 0;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value-taking flag given last has no value and falls through to the unknown-argument
        // error.
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--seconds" && has_value) {
            if (!whole_number(argv[++i], 1, 3600, &seconds)) {
                std::fprintf(stderr, "padlark-capture: --seconds needs a whole number from 1 to 3600\n");
                return 2;
            }
        } else if (arg == "--output" && has_value) {
            output = argv[++i];
        } else if (arg == "--calibrate" && has_value) {
            if (!whole_number(argv[++i], 1, 0xffff, &pid)) {
                std::fprintf(stderr, "padlark-capture: --calibrate needs a product id (e.g. 614)\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "padlark-capture: unknown argument %s (try --help)\n", arg.c_str());
            return 2;
        }
    }
    // --output plays no part when calibrating. The default length is 8 s for calibration and 10 s
    // for a capture.
    if (pid) return calibrate(static_cast<std::int32_t>(pid), seconds > 0 ? static_cast<int>(seconds) : 8);
    return capture(seconds > 0 ? static_cast<int>(seconds) : 10, output);
}
