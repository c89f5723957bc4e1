// A small main loop over poll(2): the main queue and clock for tools, tests and benchmarks that
// run without Qt. Timers, posted work and fd watches all run on the thread that calls run().
//
// post() may be called from any thread; everything else belongs to the loop's thread. Tables
// grow only to their high-water mark, so steady running allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

#include "platform/platform.h"
#include "platform/timer_table.h"

namespace padlark::platform::linux_os {

class PollLoop final : public Clock, public MainQueue {
public:
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    // Milliseconds of the wall clock.
    double now_ms() override;

    void post(Task task) override;
    TimerId after(double delay_ms, Task task) override;
    TimerId repeat(double first_ms, double interval_ms, double leeway_ms, Task task) override;
    void cancel(TimerId id) override;
    TimerId watch_fd(int fd, Task on_readable) override;

    // Waits at most timeout_ms (negative: until something happens) and runs whatever is ready:
    // posted work, readable fds, due timers. Returns how many tasks ran.
    int run_once(double timeout_ms);
    // Runs until stop() is called.
    void run();
    // Runs for duration_ms of real time.
    void run_for(double duration_ms);
    // Makes run() return after the current task; safe from any thread.
    void stop();

    // Live timers and fd watches (posted work not counted).
    int live() const;

private:
    struct Watch {
        TimerId id = 0;
        int fd = -1;
        Task task;
        bool live = false;
    };

    static double mono_ms();
    int run_posted();
    int run_due_timers();
    void drain_wake();

    int wake_fd_ = -1;
    std::atomic<bool> stopping_{false};

    std::mutex post_mutex_;
    std::vector<Task> posted_;   // guarded by post_mutex_
    std::vector<Task> running_;  // the batch being run, swapped with posted_

    TimerTable timers_{TimerTable::Missed::SkipToNow};  // due times on the monotonic clock
    std::vector<Watch> watches_;
    std::vector<pollfd> pollfds_;
    std::vector<TimerId> pollids_;  // the watch behind each pollfd after the first
    // The thread running the loop: work it posts needs no wake-up, as the loop runs posted work
    // before it next waits.
    std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace padlark::platform::linux_os
