#include "platform/timer_table.h"

namespace padlark::platform {

TimerId TimerTable::add(double due, double interval, Task task) {
    Timer timer;
    timer.id = new_id();
    timer.due = due;
    timer.interval = interval;
    timer.order = next_order_++;
    timer.task = task;
    timer.live = true;
    for (Timer& slot : timers_) {
        if (!slot.live) {
            slot = timer;
            return timer.id;
        }
    }
    timers_.push_back(timer);
    return timer.id;
}

bool TimerTable::cancel(TimerId id) {
    if (id == 0) return false;
    for (Timer& t : timers_) {
        if (t.live && t.id == id) {
            t.live = false;
            return true;
        }
    }
    return false;
}

bool TimerTable::take_due(double until, Task* task, double* due) {
    Timer* next = nullptr;
    for (Timer& t : timers_) {
        if (!t.live || t.due > until) continue;
        if (!next || t.due < next->due || (t.due == next->due && t.order < next->order)) next = &t;
    }
    if (!next) return false;
    *task = next->task;
    *due = next->due;
    if (next->interval > 0) {
        next->due += next->interval;
        if (missed_ == Missed::SkipToNow && next->due <= until) next->due = until + next->interval;
        next->order = next_order_++;
    } else {
        next->live = false;
    }
    return true;
}

int TimerTable::live() const {
    int n = 0;
    for (const Timer& t : timers_) n += t.live ? 1 : 0;
    return n;
}

double TimerTable::next_due() const {
    double due = -1;
    for (const Timer& t : timers_)
        if (t.live && (due < 0 || t.due < due)) due = t.due;
    return due;
}

}  // namespace padlark::platform
