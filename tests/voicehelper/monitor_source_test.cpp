// The live monitor source on whatever this kernel offers: with Bluetooth it opens the monitor
// channel and stops promptly; without it, start reports the service as unreachable.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "voicehelper/monitor_source.h"

namespace padlark::voicehelper {
namespace {

class Ignore final : public RecordSink {
public:
    void on_record(const std::uint8_t*, std::size_t) override {}
};

TEST(MonitorSource, StartsAndStopsOrReportsTheChannelUnreachable) {
    MonitorSource source;
    Ignore sink;
    source.stop();  // stopping what never started is harmless
    for (int round = 0; round < 2; ++round) {
        errno = 0;
        if (source.start(sink)) {
            const auto t = std::chrono::steady_clock::now();
            source.stop();
            EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(1));
        } else {
            // No Bluetooth in this kernel, or no right to the monitor channel.
            EXPECT_TRUE(errno == EAFNOSUPPORT || errno == EPERM || errno == EACCES ||
                        errno == EPROTONOSUPPORT)
                << errno;
            source.stop();
        }
    }
}

}  // namespace
}  // namespace padlark::voicehelper
