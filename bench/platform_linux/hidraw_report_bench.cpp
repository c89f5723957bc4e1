// One hidraw touch report from the read on the node's fd to the contact frame handed to the
// engine's listener: a pipe stands in for the remote's hidraw node, the poll loop wakes, the
// report is read, decoded by the remote table's row and delivered. The decoder alone is timed
// as well.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

#include "platform/linux/hid_report_decoder.h"
#include "platform/linux/poll_loop.h"
#include "platform/linux/remote_source.h"
#include "platform/remote_table.h"
#include "tests/platform_linux/fake_devices.h"

namespace {

using namespace padlark::platform;
using namespace padlark::platform::linux_os;

class PipeHidraw final : public HidrawAccess {
public:
    int open(const NodeInfo&) override {
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
        return fds[0];
    }
    int set_feature(int, const std::uint8_t*, std::size_t) override { return 0; }
    void close(int fd) override {
        ::close(fd);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

struct Count final : ContactListener {
    void on_contacts(DeviceHandle, const Contact* c, int n) override {
        frames += 1;
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(n);
    }
    long frames = 0;
};

std::uint8_t kReport[] = {0x01, 1, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 30, 0};

void BM_DecodeReport(benchmark::State& state) {
    HidReportDecoder decoder(*remote_table().find(614));
    for (auto _ : state) {
        kReport[6]++;
        benchmark::DoNotOptimize(decoder.feed(kReport, sizeof kReport));
    }
}
BENCHMARK(BM_DecodeReport);

void BM_ReportReadToFrame(benchmark::State& state) {
    padlark::testing::FakeDirectory dir;
    dir.put(padlark::testing::hidraw_node(3, 76, 614));
    PipeHidraw access;
    padlark::testing::PipeAccess no_evdev;
    PollLoop loop;
    RemoteSource remotes(dir, no_evdev, access, loop);
    Count listener;
    remotes.start(remotes.handle_of(3), &listener);
    for (auto _ : state) {
        kReport[6]++;
        if (::write(access.fds[1], kReport, sizeof kReport) != sizeof kReport) state.SkipWithError("write");
        const long before = listener.frames;
        while (listener.frames == before) loop.run_once(100);
    }
    state.counters["frames"] = static_cast<double>(listener.frames);
}
BENCHMARK(BM_ReportReadToFrame);

}  // namespace

BENCHMARK_MAIN();
