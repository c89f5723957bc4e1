#include "engine/deadline_table.h"

namespace padlark::engine {

DeadlineId DeadlineTable::add(double due, double interval, const delayed& work) {
    for (Entry& e : entries_) {
        if (e.id) continue;
        e.id = next_id_++;
        e.due = due;
        e.interval = interval > 0 ? interval : 0;
        e.order = next_order_++;
        e.work = work;
        return e.id;
    }
    return 0;
}

void DeadlineTable::cancel(DeadlineId id) {
    if (!id) return;
    for (Entry& e : entries_)
        if (e.id == id) e.id = 0;
}

bool DeadlineTable::take_due(double until, delayed* work) {
    Entry* next = nullptr;
    for (Entry& e : entries_) {
        if (!e.id || e.due > until) continue;
        if (!next || e.due < next->due || (e.due == next->due && e.order < next->order)) next = &e;
    }
    if (!next) return false;
    *work = next->work;
    if (next->interval > 0) {
        next->due += next->interval;
        if (next->due <= until) next->due = until + next->interval;
        next->order = next_order_++;
    } else {
        next->id = 0;
    }
    return true;
}

double DeadlineTable::next_due() const {
    double due = kNoDeadline;
    for (const Entry& e : entries_)
        if (e.id && e.due < due) due = e.due;
    return due;
}

int DeadlineTable::pending() const {
    int n = 0;
    for (const Entry& e : entries_) n += e.id ? 1 : 0;
    return n;
}

}  // namespace padlark::engine
