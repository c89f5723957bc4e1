// System calls made by the calling thread, as the kernel counts them (the raw_syscalls:sys_enter
// tracepoint through a perf event). That needs tracefs and the right to open tracepoint events
// (root, or kernel.perf_event_paranoid -1); without them ok() is false and why() says what is
// missing. Reading the counter is a system call itself: between() takes that one off.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace padlark::bench {

class SyscallCounter {
public:
    SyscallCounter() {
        std::FILE* f = std::fopen("/sys/kernel/tracing/events/raw_syscalls/sys_enter/id", "r");
        if (!f) f = std::fopen("/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id", "r");
        unsigned long long id = 0;
        const bool have_id = f && std::fscanf(f, "%llu", &id) == 1;
        if (f) std::fclose(f);
        if (!have_id) {
            why_ = "no tracefs (mount it on /sys/kernel/tracing)";
            return;
        }
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = id;
        attr.sample_period = 0;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd_ < 0) {
            why_ = "perf events refused (run as root or set kernel.perf_event_paranoid=-1)";
            return;
        }
        const long a = read(), b = read();
        overhead_ = b - a;
    }
    ~SyscallCounter() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }
    long read() const {
        std::uint64_t n = 0;
        if (fd_ < 0 || ::read(fd_, &n, sizeof n) != sizeof n) return 0;
        return static_cast<long>(n);
    }
    // Calls between two reads, the second read not counted.
    long between(long first, long second) const { return second - first - overhead_; }

private:
    int fd_ = -1;
    long overhead_ = 0;
    std::string why_;
};

inline SyscallCounter& syscalls() {
    static SyscallCounter counter;
    return counter;
}

}  // namespace padlark::bench
