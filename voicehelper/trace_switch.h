// Switching the Bluetooth stack's HCI trace on for a session and off again afterwards, but only
// when this helper switched it on. A marker file records that, so a crash in the middle of a
// session is repaired at the next start.
//
// On Linux the monitor channel sees all HCI traffic without any switch, so MonitorTraceSwitch
// reports tracing as already on and the marker is never written; the marker logic is kept for
// stacks that do need a switch.
#pragma once

#include <string>

#include "voicehelper/helper_log.h"

namespace padlark::voicehelper {

class TraceSwitch {
public:
    virtual ~TraceSwitch() = default;
    // Whether tracing is on right now.
    virtual bool probe_on() = 0;
    virtual void switch_on() = 0;
    virtual void switch_off() = 0;
    // Makes the Bluetooth stack pick up a changed setting; always follows on and off.
    virtual void nudge() = 0;
};

class MonitorTraceSwitch final : public TraceSwitch {
public:
    bool probe_on() override { return true; }
    void switch_on() override {}
    void switch_off() override {}
    void nudge() override {}
};

class TraceMarker {
public:
    TraceMarker(TraceSwitch& trace, std::string marker_dir, std::string marker_file,
                const HelperLog& log)
        : trace_(trace), dir_(std::move(marker_dir)), file_(std::move(marker_file)), log_(log) {}

    // Switches tracing off if the marker says this helper switched it on, and removes the
    // marker.
    void restore();
    // Switches tracing on (writing the marker first) unless it is on already. Returns true when
    // it switched, so the caller lets the stack settle.
    bool ensure_on();

    bool marker_present() const;

private:
    TraceSwitch& trace_;
    std::string dir_;
    std::string file_;
    const HelperLog& log_;
};

}  // namespace padlark::voicehelper
