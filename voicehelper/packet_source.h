// Where packet records come from during a session: the live Bluetooth monitor channel in the
// installed helper, something injected in tests.
#pragma once

#include "voicehelper/packet_record.h"

namespace padlark::voicehelper {

class PacketSource {
public:
    virtual ~PacketSource() = default;
    // Starts delivering records to sink, one at a time, on a thread of the source's own.
    // Returns false when the packet service cannot be reached; nothing is delivered then.
    virtual bool start(RecordSink& sink) = 0;
    // Stops delivery. When it returns no record is being handled and none will be, so the
    // session may close the descriptor the sink writes to. Safe to call when not started.
    virtual void stop() = 0;
};

}  // namespace padlark::voicehelper
