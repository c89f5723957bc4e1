// The main queue and clock on Qt's event loop, for the application.
//
// post() may be called from any thread: tasks go into one buffer that a single posted event
// drains, so a burst of posts costs one event, and the buffers only grow to their high-water
// mark. The event itself lives in a few slots kept for it, so posting allocates nothing (a touch
// frame is posted on its way to the engine), and work posted by the queue's own watches and
// timers takes no event at all: it runs when the watch or timer returns. Timers are Qt timers on this object (precise or coarse by the leeway asked for), and fd
// watches are socket notifiers. Everything but post() belongs to the thread that owns the object.
#pragma once

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

#include "platform/platform.h"

class QSocketNotifier;

namespace padlark::platform::qt {

class QtMainQueue final : public QObject, public Clock, public MainQueue {
public:
    explicit QtMainQueue(QObject* parent = nullptr);
    ~QtMainQueue() override;

    // Milliseconds of the wall clock.
    double now_ms() override;

    void post(Task task) override;
    TimerId after(double delay_ms, Task task) override;
    TimerId repeat(double first_ms, double interval_ms, double leeway_ms, Task task) override;
    void cancel(TimerId id) override;
    TimerId watch_fd(int fd, Task on_readable) override;

    // Live timers and fd watches (posted work not counted).
    int live() const;
    // Runs what has been posted so far, now, on the calling (owning) thread.
    void drain_posted();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Kind { Free, Once, Repeat, Watch };
    struct Entry {
        TimerId id = 0;
        Kind kind = Kind::Free;
        int qt_timer = 0;         // Qt's timer id while a timer runs
        int interval_ms = 0;      // repeating timers: the interval after the first run
        bool first_run = true;    // repeating timers whose first delay differs from the interval
        Qt::TimerType type = Qt::PreciseTimer;
        QSocketNotifier* notifier = nullptr;
        Task task;
    };

    TimerId add(Kind kind, Task task);
    Entry* find(TimerId id);
    Entry* find_qt(int qt_timer);
    void release(Entry& entry);
    // Runs a watch's or timer's task, then the work it posted.
    void run_own(const Task& task);
    void drain_held();

    std::mutex post_mutex_;
    std::vector<Task> posted_;   // guarded by post_mutex_
    bool drain_queued_ = false;  // guarded by post_mutex_
    bool held_ = false;          // a drain owed without an event; guarded by post_mutex_
    const std::thread::id owner_ = std::this_thread::get_id();
    bool can_hold_ = false;      // the dispatcher's signals are connected
    int dispatching_ = 0;        // own watches and timers running (owner's thread only)
    // The batches being run, swapped with posted_: one per drain in progress, as a task may run
    // a nested event loop (a modal dialog) that drains again before the outer batch is done.
    std::vector<std::vector<Task>> running_;
    std::size_t draining_ = 0;  // drains in progress

    std::vector<Entry> entries_;
    TimerId next_id_ = 1;
};

}  // namespace padlark::platform::qt
