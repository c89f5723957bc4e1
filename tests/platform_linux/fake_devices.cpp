/*
 * Test doubles for the Linux device layer, plus a parser that turns short scripts into input_event
 * lists. FakeDirectory holds a list of nodes and queues their changes, putting one byte on a pipe
 * for each plug or unplug. PipeAccess opens each evdev node as a pipe: the code under test reads
 * from one end and a test writes input_event records into the other. PipeHidraw does the same for
 * hidraw nodes over seqpacket socket pairs and records the feature reports sent to them. Both
 * accesses key their open files by device number and find that number again from a descriptor by a
 * linear scan, with 0 meaning unknown.
 */
#include "tests/platform_linux/fake_devices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace padlark::testing {

std::string contacts_text(const platform::Contact* contacts, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " %.2f,%.2f", contacts[i].x, contacts[i].y);
        text += buf;
    }
    return text;
}

// Each callback appends one line to lines, such as "added 788" here or "788 playpause=1" from
// on_button, which tests compare whole.
void ButtonLog::on_button_device_added(platform::DeviceHandle, std::int32_t pid) {
    lines.push_back("added " + std::to_string(pid));
}

void ButtonLog::on_button_device_removed(platform::DeviceHandle, std::int32_t pid) {
    lines.push_back("removed " + std::to_string(pid));
}

void ButtonLog::on_button(platform::DeviceHandle, std::int32_t pid, platform::RemoteButton button, bool down) {
    lines.push_back(std::to_string(pid) + " " + std::string(platform::button_name(button)) + (down ? "=1" : "=0"));
}

// The device path is built from the number, so devnum 1 gives /dev/input/event1; snprintf cuts it
// to the size of devnode.
NodeInfo input_node(std::uint64_t devnum, std::int32_t vendor, std::int32_t product, bool multitouch, bool keys) {
    NodeInfo n;
    n.kind = NodeKind::Input;
    std::snprintf(n.devnode, sizeof n.devnode, "/dev/input/event%llu", static_cast<unsigned long long>(devnum));
    n.devnum = devnum;
    n.vendor = vendor;
    n.product = product;
    n.multitouch = multitouch;
    n.keys = keys;
    return n;
}

NodeInfo hidraw_node(std::uint64_t devnum, std::int32_t vendor, std::int32_t product) {
    NodeInfo n;
    n.kind = NodeKind::Hidraw;
    std::snprintf(n.devnode, sizeof n.devnode, "/dev/hidraw%llu", static_cast<unsigned long long>(devnum));
    n.devnum = devnum;
    n.vendor = vendor;
    n.product = product;
    return n;
}

// The read end becomes readable while changes wait, and it never blocks, so next_change can empty
// it.
FakeDirectory::FakeDirectory() {
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

FakeDirectory::~FakeDirectory() {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

// Counts every call in lists, then copies nodes of the given kind and vendor in plugging order; it
// stops at cap and returns how many it copied.
int FakeDirectory::list(NodeKind kind, std::int32_t vendor, NodeInfo* out, int cap) {
    ++lists;
    int n = 0;
    for (const NodeInfo& node : nodes_)
        if (node.kind == kind && node.vendor == vendor && n < cap) out[n++] = node;
    return n;
}

// Reads every pending signal byte before taking a change, so one call empties the pipe but hands
// out only the oldest queued change; later changes come from later calls.
bool FakeDirectory::next_change(platform::linux_os::NodeChange* out) {
    char byte;
    while (::read(pipe_[0], &byte, 1) > 0) {
    }
    if (changes_.empty()) return false;
    *out = changes_.front();
    changes_.pop_front();
    return true;
}

void FakeDirectory::plug(const NodeInfo& node) {
    nodes_.push_back(node);
    changes_.push_back({platform::linux_os::NodeAction::Added, node});
    // The single byte makes the read end readable, which is how the code under test learns a
    // change waits.
    [[maybe_unused]] ssize_t n = ::write(pipe_[1], "+", 1);
}

// Removes the first node with this number and queues a Removed change that carries only its kind
// and number; an unknown number does nothing.
void FakeDirectory::unplug(std::uint64_t devnum) {
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        if (it->devnum != devnum) continue;
        NodeInfo gone;
        gone.kind = it->kind;
        gone.devnum = devnum;
        nodes_.erase(it);
        changes_.push_back({platform::linux_os::NodeAction::Removed, gone});
        [[maybe_unused]] ssize_t n = ::write(pipe_[1], "-", 1);
        return;
    }
}

// Unlike unplug, this drops the node from later listings without queuing a change or writing a
// byte.
void FakeDirectory::vanish(std::uint64_t devnum) {
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        if (it->devnum == devnum) {
            nodes_.erase(it);
            return;
        }
    }
}

// Four slots, x and y from 0 to 1000 with 10 in the last field, and touch major and pressure from
// 0 to 255.
EvdevCaps touch_caps() {
    EvdevCaps c;
    c.slots = 4;
    c.x = {true, 0, 1000, 10};
    c.y = {true, 0, 1000, 10};
    c.touch_major = {true, 0, 255, 0};
    c.pressure = {true, 0, 255, 0};
    return c;
}

// Closes the read end of every node still open, and its write end unless hang_up already closed
// it.
PipeAccess::~PipeAccess() {
    for (auto& [devnum, o] : opened_) {
        ::close(o.read_fd);
        if (o.write_fd >= 0) ::close(o.write_fd);
    }
}

// Every open makes a fresh pipe and returns its read end, or a negative errno if the pipe fails.
// Capabilities come from the caps map when the test set them, else from touch_caps for a
// multitouch node, else empty.
int PipeAccess::open(const NodeInfo& node, EvdevCaps* out) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -errno;
    ++opens;
    opened_[node.devnum] = Open{fds[0], fds[1], false};
    auto it = caps.find(node.devnum);
    *out = it != caps.end() ? it->second : (node.multitouch ? touch_caps() : EvdevCaps{});
    return fds[0];
}

// A linear scan over open nodes; 0 means the descriptor is not one this double handed out.
std::uint64_t PipeAccess::devnum_of(int fd) const {
    for (const auto& [devnum, o] : opened_)
        if (o.read_fd == fd) return devnum;
    return 0;
}

// Returns a positive EBADF for an unknown descriptor. An error injected through grab_error fails
// only grabbing; releasing always succeeds and clears the flag.
int PipeAccess::grab(int fd, bool on) {
    const std::uint64_t devnum = devnum_of(fd);
    if (!devnum) return EBADF;
    auto err = grab_error.find(devnum);
    if (on && err != grab_error.end()) return err->second;
    opened_[devnum].grabbed = on;
    return 0;
}

// Returns false when the test stored no snapshot for this node, so the caller sees the slots as
// unreadable.
bool PipeAccess::read_slots(int fd, const EvdevCaps&, SlotSnapshot* out) {
    auto it = slots.find(devnum_of(fd));
    if (it == slots.end()) return false;
    *out = it->second;
    return true;
}

// Clears all the given bytes first, then sets bit code%8 of byte code/8 for each key down; each
// code must fall inside bytes. No entry means the key state cannot be read.
bool PipeAccess::read_keys(int fd, std::uint8_t* bits, int bytes) {
    auto it = keys_down.find(devnum_of(fd));
    if (it == keys_down.end()) return false;
    for (int i = 0; i < bytes; ++i) bits[i] = 0;
    for (int code : it->second) bits[code / 8] |= static_cast<std::uint8_t>(1 << (code % 8));
    return true;
}

// An unknown descriptor is ignored; otherwise both ends still open are closed and the node is
// forgotten.
void PipeAccess::close(int fd) {
    const std::uint64_t devnum = devnum_of(fd);
    auto it = opened_.find(devnum);
    if (it == opened_.end()) return;
    ::close(it->second.read_fd);
    if (it->second.write_fd >= 0) ::close(it->second.write_fd);
    opened_.erase(it);
}

// Writes all the events in one write and succeeds only if every byte went through; a node not
// open, or already hung up, gives false.
bool PipeAccess::send(std::uint64_t devnum, const std::vector<input_event>& evs) {
    auto it = opened_.find(devnum);
    if (it == opened_.end() || it->second.write_fd < 0) return false;
    const auto bytes = static_cast<ssize_t>(evs.size() * sizeof(input_event));
    return ::write(it->second.write_fd, evs.data(), static_cast<std::size_t>(bytes)) == bytes;
}

// Closing the write end lets the reader see end of file, as if the device went away; the read end
// stays open until close.
void PipeAccess::hang_up(std::uint64_t devnum) {
    auto it = opened_.find(devnum);
    if (it == opened_.end() || it->second.write_fd < 0) return;
    ::close(it->second.write_fd);
    it->second.write_fd = -1;
}

bool PipeAccess::grabbed(std::uint64_t devnum) const {
    auto it = opened_.find(devnum);
    return it != opened_.end() && it->second.grabbed;
}

// Semicolons become line breaks, so each line is one event named by its first word; blank lines
// are skipped and an unknown word throws. For example "key 164 1; syn" gives a key event with
// value 1 and then a SYN_REPORT.
std::vector<input_event> events(const std::string& script) {
    std::vector<input_event> out;
    std::string text = script;
    for (char& c : text)
        if (c == ';') c = '\n';
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        input_event e{};
        // Reads the next word with strtol in base 0, so "0xc00cd" is read as hex and "-1" as
        // negative; a missing word gives 0.
        auto number = [&]() {
            std::string v;
            words >> v;
            return static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
        };
        if (word == "syn") {
            e.type = EV_SYN, e.code = SYN_REPORT;
        } else if (word == "dropped") {
            e.type = EV_SYN, e.code = SYN_DROPPED;
        } else if (word == "slot") {
            e.type = EV_ABS, e.code = ABS_MT_SLOT, e.value = number();
        } else if (word == "id") {
            e.type = EV_ABS, e.code = ABS_MT_TRACKING_ID, e.value = number();
        } else if (word == "x") {
            e.type = EV_ABS, e.code = ABS_MT_POSITION_X, e.value = number();
        } else if (word == "y") {
            e.type = EV_ABS, e.code = ABS_MT_POSITION_Y, e.value = number();
        } else if (word == "major") {
            e.type = EV_ABS, e.code = ABS_MT_TOUCH_MAJOR, e.value = number();
        } else if (word == "pressure") {
            e.type = EV_ABS, e.code = ABS_MT_PRESSURE, e.value = number();
        } else if (word == "timestamp") {
            e.type = EV_MSC, e.code = MSC_TIMESTAMP, e.value = number();
        } else if (word == "scan") {
            e.type = EV_MSC, e.code = MSC_SCAN, e.value = number();
        } else if (word == "key") {
            e.type = EV_KEY;
            e.code = static_cast<std::uint16_t>(number());
            e.value = number();
        } else {
            throw std::runtime_error("unknown event word: " + word);
        }
        out.push_back(e);
    }
    return out;
}

// ---- hidraw over socket pairs ----

PipeHidraw::~PipeHidraw() {
    // Closes the code's end of each socket pair, and the test's end unless hang_up already closed
    // it.
    for (auto& [devnum, o] : open_) {
        ::close(o.first);
        if (o.second >= 0) ::close(o.second);
    }
}

// A test can make opening fail by putting an errno in refuse, which comes back negated. Seqpacket
// keeps each write as one whole report for the reader.
int PipeHidraw::open(const NodeInfo& node) {
    if (refuse.count(node.devnum)) return -refuse[node.devnum];
    int p[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, p) != 0) return -errno;
    open_[node.devnum] = {p[0], p[1]};
    return p[0];
}

// Records "devnum:" followed by each byte as two uppercase hex digits, so bytes 01 F0 on node 3
// give "3: 01 F0", then returns whatever feature_status the test chose.
int PipeHidraw::set_feature(int fd, const std::uint8_t* bytes, std::size_t length) {
    char line[64];
    std::snprintf(line, sizeof line, "%llu:", static_cast<unsigned long long>(devnum_of(fd)));
    std::string text = line;
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(line, sizeof line, " %02X", bytes[i]);
        text += line;
    }
    features.push_back(text);
    return feature_status;
}

// An unknown descriptor is ignored; otherwise both ends are closed and the node is forgotten.
void PipeHidraw::close(int fd) {
    const std::uint64_t devnum = devnum_of(fd);
    auto it = open_.find(devnum);
    if (it == open_.end()) return;
    ::close(it->second.first);
    if (it->second.second >= 0) ::close(it->second.second);
    open_.erase(it);
}

// Writes one report to the test's end; a short write gives false, and so does writing after
// hang_up, because that end is then -1.
bool PipeHidraw::send(std::uint64_t devnum, const std::vector<std::uint8_t>& report) {
    auto it = open_.find(devnum);
    return it != open_.end() &&
           ::write(it->second.second, report.data(), report.size()) == static_cast<ssize_t>(report.size());
}

// Closes only the test's end, so the reader's side sees its peer gone while its own descriptor
// stays valid.
void PipeHidraw::hang_up(std::uint64_t devnum) {
    auto it = open_.find(devnum);
    if (it == open_.end()) return;
    ::close(it->second.second);
    it->second.second = -1;
}

// Matched against the code's end only; 0 for a descriptor this double did not hand out.
std::uint64_t PipeHidraw::devnum_of(int fd) const {
    for (const auto& [devnum, o] : open_)
        if (o.first == fd) return devnum;
    return 0;
}

}  // namespace padlark::testing
