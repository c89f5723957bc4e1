// Work the engine must do later (a tap settling, the double-tap window, the Menu double press,
// the end of scroll suppression, and the periodic pointer samples, watchdog, rescan, key repeat
// and momentum ticks), kept as records in a table of fixed capacity: scheduling allocates
// nothing, and the earliest due time is what the engine hands its host as its next deadline.
//
// Work due at the same time runs in the order it was scheduled; a periodic record takes its
// place in that order anew each time it runs, after what was scheduled before its turn.
#pragma once

#include <cstdint>
#include <limits>

namespace padlark::engine {

struct typed_action;

// No deadline: nothing is pending.
inline constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

using DeadlineId = std::uint64_t;  // 0: none

// One piece of work. `run` gets the record and the time of the entry that runs it.
struct delayed {
    void (*run)(const delayed& work, double now) = nullptr;
    int dev = -1;           // device slot, when the work belongs to one
    std::int64_t seq = 0;   // the sequence number the work was scheduled under
    int zone = 0;
    const typed_action* action = nullptr;
    double x = 0, y = 0;    // where the work acts
    double t = 0;           // a time it refers to (the touch-down of a tap)
};

class DeadlineTable {
public:
    static constexpr int kCapacity = 128;

    // Work due at `due` (interval > 0: again every interval ms after that). Returns 0 when the
    // table is full: the work is not kept.
    DeadlineId add(double due, double interval, const delayed& work);
    // Unknown or finished ids are ignored.
    void cancel(DeadlineId id);
    // Takes the earliest work due at or before `until` (equal times in scheduling order),
    // retires it or schedules its next turn, and hands it back. A periodic record taken more than
    // an interval late runs once and resumes its cadence from `until`. False: nothing is due.
    bool take_due(double until, delayed* work);
    // The earliest due time of pending work, or kNoDeadline.
    double next_due() const;
    int pending() const;

private:
    struct Entry {
        DeadlineId id = 0;  // 0: free
        double due = 0;
        double interval = 0;  // 0: once
        std::uint64_t order = 0;
        delayed work;
    };
    void retire(Entry& e);

    Entry entries_[kCapacity];
    int end_ = 0;  // entries from here on are free: the scans stop here
    DeadlineId next_id_ = 1;
    std::uint64_t next_order_ = 0;
};

}  // namespace padlark::engine
