// The live packet source: the kernel's Bluetooth monitor channel, which shows a root process all
// HCI traffic of every controller without switching any trace on. Each received-ACL packet and
// event is turned into a packet record in place (no copy) and handed to the sink on the thread
// "padlark.trace", after the connections already open have been reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "voicehelper/packet_source.h"

namespace padlark::voicehelper {

class MonitorSource final : public PacketSource {
public:
    MonitorSource();
    ~MonitorSource() override;

    bool start(RecordSink& sink) override;
    void stop() override;

private:
    void loop(RecordSink* sink);

    int sock_ = -1;
    int wake_ = -1;  // eventfd that tells the loop to stop
    std::thread thread_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace padlark::voicehelper
