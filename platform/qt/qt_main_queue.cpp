#include "platform/qt/qt_main_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <ctime>
#include <new>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimerEvent>

namespace padlark::platform::qt {

namespace {
constexpr std::size_t kInitialCapacity = 64;

// Qt timers count whole milliseconds; a fraction is rounded up so nothing runs early.
int whole_ms(double ms) {
    if (!(ms > 0)) return 0;
    if (ms > 2e9) return 2'000'000'000;
    return static_cast<int>(std::ceil(ms));
}

// Qt's coarse timers may fire up to 5% of the interval late; use them only when the caller
// allows at least that much.
Qt::TimerType timer_type(double interval_ms, double leeway_ms) {
    return leeway_ms >= interval_ms * 0.05 && interval_ms >= 20 ? Qt::CoarseTimer : Qt::PreciseTimer;
}

// The event that drains the posted tasks. Qt deletes a posted event once it has been delivered,
// so it is made in one of a few slots kept for it rather than on the heap. One drain is queued at
// a time, but the one being delivered is still alive while its tasks post the next (and more
// while a task runs a nested event loop), so there are several slots; should they all be taken,
// the event comes from the heap.
class DrainEvent final : public QEvent {
public:
    DrainEvent() : QEvent(type()) {}

    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    static void* operator new(std::size_t size) {
        for (Slot& slot : slots) {
            bool expected = false;
            if (size <= sizeof slot.bytes && slot.taken.compare_exchange_strong(expected, true)) return slot.bytes;
        }
        return ::operator new(size);
    }
    static void operator delete(void* p) {
        for (Slot& slot : slots) {
            if (p == slot.bytes) {
                slot.taken.store(false);
                return;
            }
        }
        ::operator delete(p);
    }

private:
    struct Slot {
        alignas(std::max_align_t) unsigned char bytes[sizeof(QEvent)];
        std::atomic<bool> taken{false};
    };
    static constexpr int kSlots = 4;
    static Slot slots[kSlots];
};

DrainEvent::Slot DrainEvent::slots[DrainEvent::kSlots];
static_assert(sizeof(DrainEvent) == sizeof(QEvent), "a drain event fits a slot");

}  // namespace

QtMainQueue::QtMainQueue(QObject* parent) : QObject(parent) {
    posted_.reserve(kInitialCapacity);
    running_.resize(1);
    running_[0].reserve(kInitialCapacity);
    entries_.reserve(kInitialCapacity);
    // Work held while a watch's task runs a nested event loop is posted from that loop, not by
    // the watch itself: the dispatcher's next pass (whose start both signals mark, one when it
    // may sleep, the other when it will not) runs it rather than the watch's return.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &QtMainQueue::drain_held);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &QtMainQueue::drain_held);
        can_hold_ = true;
    }
}

QtMainQueue::~QtMainQueue() {
    for (Entry& e : entries_) release(e);
}

double QtMainQueue::now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void QtMainQueue::post(Task task) {
    // Work posted by one of our own watches or timers (a device's frame) needs no event: the
    // thread is awake, and the work runs as soon as that watch or timer returns. An event would
    // cost a wake-up of a thread that is not asleep (a system call to wake it, one more pass of
    // the loop and one to read the wake-up).
    const bool hold = can_hold_ && dispatching_ > 0 && std::this_thread::get_id() == owner_;
    bool queue_drain = false;
    {
        std::lock_guard<std::mutex> lock(post_mutex_);
        posted_.push_back(task);
        if (!drain_queued_ && !held_) {
            if (hold) {
                held_ = true;
            } else {
                drain_queued_ = true;
                queue_drain = true;
            }
        }
    }
    if (queue_drain) QCoreApplication::postEvent(this, new DrainEvent);
}

void QtMainQueue::drain_held() {
    // Only this thread sets held_, so it may read it without the lock.
    if (held_) drain_posted();
}

void QtMainQueue::run_own(const Task& task) {
    ++dispatching_;
    task();
    --dispatching_;
    drain_held();
}

bool QtMainQueue::event(QEvent* event) {
    if (event->type() != DrainEvent::type()) return QObject::event(event);
    drain_posted();
    return true;
}

void QtMainQueue::drain_posted() {
    const std::size_t depth = draining_++;
    if (running_.size() <= depth) running_.emplace_back().reserve(kInitialCapacity);
    {
        std::lock_guard<std::mutex> lock(post_mutex_);
        running_[depth].swap(posted_);
        drain_queued_ = false;
        held_ = false;
    }
    // Work posted by these tasks goes into the other buffer and runs in the next drain, after
    // events that are already waiting. A nested drain may grow running_, so the batch is looked
    // up by its depth each time rather than held by reference.
    for (std::size_t i = 0; i < running_[depth].size(); ++i) {
        const Task task = running_[depth][i];
        task();
    }
    running_[depth].clear();
    --draining_;
}

TimerId QtMainQueue::add(Kind kind, Task task) {
    Entry entry;
    entry.id = next_id_++;
    entry.kind = kind;
    entry.task = task;
    for (Entry& slot : entries_) {
        if (slot.kind == Kind::Free) {
            slot = entry;
            return slot.id;
        }
    }
    entries_.push_back(entry);
    return entry.id;
}

QtMainQueue::Entry* QtMainQueue::find(TimerId id) {
    if (id == 0) return nullptr;
    for (Entry& e : entries_)
        if (e.kind != Kind::Free && e.id == id) return &e;
    return nullptr;
}

QtMainQueue::Entry* QtMainQueue::find_qt(int qt_timer) {
    for (Entry& e : entries_)
        if ((e.kind == Kind::Once || e.kind == Kind::Repeat) && e.qt_timer == qt_timer) return &e;
    return nullptr;
}

void QtMainQueue::release(Entry& entry) {
    if (entry.qt_timer) killTimer(entry.qt_timer);
    if (entry.notifier) {
        entry.notifier->setEnabled(false);
        entry.notifier->deleteLater();
    }
    entry = Entry{};
}

TimerId QtMainQueue::after(double delay_ms, Task task) {
    TimerId id = add(Kind::Once, task);
    Entry* e = find(id);
    e->qt_timer = startTimer(std::chrono::milliseconds(whole_ms(delay_ms)), Qt::PreciseTimer);
    return id;
}

TimerId QtMainQueue::repeat(double first_ms, double interval_ms, double leeway_ms, Task task) {
    TimerId id = add(Kind::Repeat, task);
    Entry* e = find(id);
    e->interval_ms = std::max(1, whole_ms(interval_ms));
    e->type = timer_type(interval_ms, leeway_ms);
    int first = whole_ms(first_ms);
    e->first_run = first != e->interval_ms;
    e->qt_timer = startTimer(std::chrono::milliseconds(first), e->first_run ? Qt::PreciseTimer : e->type);
    return id;
}

void QtMainQueue::cancel(TimerId id) {
    if (Entry* e = find(id)) release(*e);
}

TimerId QtMainQueue::watch_fd(int fd, Task on_readable) {
    if (fd < 0) return 0;
    TimerId id = add(Kind::Watch, on_readable);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    find(id)->notifier = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [this, id] {
        if (Entry* e = find(id)) {
            const Task task = e->task;
            run_own(task);
        }
    });
    return id;
}

int QtMainQueue::live() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.kind != Kind::Free; }));
}

void QtMainQueue::timerEvent(QTimerEvent* event) {
    Entry* e = find_qt(event->timerId());
    if (!e) {
        killTimer(event->timerId());
        return;
    }
    Task task = e->task;
    if (e->kind == Kind::Once) {
        release(*e);
    } else if (e->first_run) {
        killTimer(e->qt_timer);
        e->first_run = false;
        e->qt_timer = startTimer(std::chrono::milliseconds(e->interval_ms), e->type);
    }
    run_own(task);  // may add or cancel entries: `e` is not used past this point
}

}  // namespace padlark::platform::qt
