// The table of pending timers behind a main queue: the poll loop keeps one on the monotonic
// clock, the simulated queue one on its virtual clock. Slots of finished timers are reused, so a
// table grows only to its high-water mark and steady running allocates nothing.
//
// Not thread-safe: it belongs to the thread that runs the queue.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace padlark::platform {

class TimerTable {
public:
    // What a repeating timer does when it is taken long after it was due: fire once for every
    // interval it missed (a virtual clock stepping over a stretch of time), or fire once and
    // resume its cadence from the time it was taken (a real clock after a stall).
    enum class Missed { FireEach, SkipToNow };

    explicit TimerTable(Missed missed) : missed_(missed) {}

    void reserve(std::size_t count) { timers_.reserve(count); }

    // A fresh identifier; the owner may hand these out for other things it can cancel, so one
    // number never means two things.
    TimerId new_id() { return next_id_++; }

    // Schedules task at due (interval > 0: again every interval ms after that).
    TimerId add(double due, double interval, Task task);
    // Returns whether a live timer with that id was found (and stopped).
    bool cancel(TimerId id);

    // Takes the earliest live timer due at or before until (equal times in the order they were
    // scheduled), retires it or schedules its next turn, and hands back its task and the time it
    // was due. Returns false when nothing is due by then.
    bool take_due(double until, Task* task, double* due);

    int live() const;
    // The earliest due time of a live timer, or -1 when none is live.
    double next_due() const;

private:
    struct Timer {
        TimerId id = 0;
        double due = 0;
        double interval = 0;  // 0: one-shot
        std::uint64_t order = 0;
        Task task;
        bool live = false;
    };

    Missed missed_;
    TimerId next_id_ = 1;
    std::uint64_t next_order_ = 0;
    std::vector<Timer> timers_;
};

}  // namespace padlark::platform
