/*
 * Scheduled work lives in a fixed array, where an id of 0 marks a free entry and end_ bounds every
 * scan. add fills the lowest free entry, retire frees one and pulls end_ back, and take_due hands
 * out the earliest due work, breaking ties by order.
 */
#include "engine/deadline_table.h"

namespace padlark::engine {

DeadlineId DeadlineTable::add(double due, double interval, const delayed& work) {
    for (int i = 0; i < kCapacity; ++i) {
        Entry& e = entries_[i];
        if (e.id) continue;
        if (i >= end_) end_ = i + 1;
        e.id = next_id_++;
        e.due = due;
        e.interval = interval > 0 ? interval : 0;
        e.order = next_order_++;
        e.work = work;
        return e.id;
    }
    // Every entry is taken: the caller gets 0 and the work is dropped.
    return 0;
}

void DeadlineTable::retire(Entry& e) {
    // Trailing free entries are trimmed: if entries 3 and 4 were the last used and 3 is already
    // free, retiring 4 drops end_ from 5 to 3.
    e.id = 0;
    while (end_ > 0 && !entries_[end_ - 1].id) --end_;
}

void DeadlineTable::cancel(DeadlineId id) {
    if (!id) return;
    for (int i = 0; i < end_; ++i)
        if (entries_[i].id == id) return retire(entries_[i]);
}

bool DeadlineTable::take_due(double until, delayed* work) {
    Entry* next = nullptr;
    for (int i = 0; i < end_; ++i) {
        Entry& e = entries_[i];
        if (!e.id || e.due > until) continue;
        if (!next || e.due < next->due || (e.due == next->due && e.order < next->order)) next = &e;
    }
    if (!next) return false;
    *work = next->work;
    if (next->interval > 0) {
        next->due += next->interval;
        // A late periodic record skips its missed turns: with due 100, interval 8 and until 130,
        // due first becomes 108, which is still not after 130, so it moves to 138.
        if (next->due <= until) next->due = until + next->interval;
        next->order = next_order_++;
    } else {
        retire(*next);
    }
    return true;
}

double DeadlineTable::next_due() const {
    double due = kNoDeadline;
    for (int i = 0; i < end_; ++i)
        if (entries_[i].id && entries_[i].due < due) due = entries_[i].due;
    return due;
}

int DeadlineTable::pending() const {
    int n = 0;
    for (int i = 0; i < end_; ++i) n += entries_[i].id ? 1 : 0;
    return n;
}

}  // namespace padlark::engine
