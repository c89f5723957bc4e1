/*
 * A single-threaded loop. Each run_once pass runs the posted tasks, then polls the eventfd and
 * every live watch. The timeout comes from pending work, the next timer and the caller's limit.
 * After the poll, the pass runs the ready watches, the due timers and the posted tasks again.
 * Other threads reach the loop only through post and stop: each sets its state, then writes the
 * eventfd to break a blocking poll. Watch ids come from the timer table's id sequence, so cancel
 * can take either kind of id.
 */
#include "platform/linux/poll_loop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <sys/eventfd.h>
#include <unistd.h>

namespace padlark::platform::linux_os {

namespace {
constexpr std::size_t kInitialCapacity = 64;

double clock_ms(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
}  // namespace

PollLoop::PollLoop() {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without the eventfd the loop still runs, but post and stop from other threads cannot cut a
    // wait short. Such a wait ends only at a timer or at the timeout.
    if (wake_fd_ < 0) std::perror("padlark: eventfd");
    posted_.reserve(kInitialCapacity);
    running_.reserve(kInitialCapacity);
    timers_.reserve(kInitialCapacity);
    watches_.reserve(16);
    pollfds_.reserve(16);
    pollids_.reserve(16);
}

PollLoop::~PollLoop() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

double PollLoop::now_ms() { return clock_ms(CLOCK_REALTIME); }

double PollLoop::mono_ms() { return clock_ms(CLOCK_MONOTONIC); }

void PollLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(post_mutex_);
        posted_.push_back(task);
    }
    // The loop's own thread needs no wake-up, since run_once checks posted_ before it waits. Until
    // run_once has first run, the stored id matches no thread, so every post writes.
    if (std::this_thread::get_id() == loop_thread_.load(std::memory_order_relaxed)) return;
    if (wake_fd_ >= 0) {
        std::uint64_t one = 1;
        // A full counter still wakes the loop, so a failed write needs no handling.
        [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
}

TimerId PollLoop::after(double delay_ms, Task task) {
    // Negative delays clamp to 0, making the timer due at once.
    return timers_.add(mono_ms() + std::max(0.0, delay_ms), 0, task);
}

TimerId PollLoop::repeat(double first_ms, double interval_ms, double, Task task) {
    // The leeway is a hint for coalescing wake-ups; poll's millisecond timeout is coarser anyway.
    return timers_.add(mono_ms() + std::max(0.0, first_ms), std::max(interval_ms, 0.1), task);
}

void PollLoop::cancel(TimerId id) {
    // Timer ids are tried first. A watch is only marked dead here; its entry is reused by a later
    // watch_fd.
    if (id == 0 || timers_.cancel(id)) return;
    for (Watch& w : watches_) {
        if (w.live && w.id == id) {
            w.live = false;
            return;
        }
    }
}

TimerId PollLoop::watch_fd(int fd, Task on_readable) {
    if (fd < 0) return 0;
    Watch watch;
    watch.id = timers_.new_id();
    watch.fd = fd;
    watch.task = on_readable;
    watch.live = true;
    // Reusing a dead entry keeps watches_ at its high-water mark.
    for (Watch& slot : watches_) {
        if (!slot.live) {
            slot = watch;
            return watch.id;
        }
    }
    watches_.push_back(watch);
    return watch.id;
}

int PollLoop::live() const {
    int n = timers_.live();
    for (const Watch& w : watches_) n += w.live ? 1 : 0;
    return n;
}

void PollLoop::drain_wake() {
    std::uint64_t count = 0;
    // Each read returns and resets the eventfd counter; the non-blocking descriptor ends the loop
    // at EAGAIN.
    while (::read(wake_fd_, &count, sizeof count) > 0) {
    }
}

int PollLoop::run_posted() {
    {
        std::lock_guard<std::mutex> lock(post_mutex_);
        if (posted_.empty()) return 0;
        // Swapping under the lock lets the tasks run without the lock, so they and other threads
        // can post freely.
        running_.swap(posted_);
    }
    // Work posted while this batch runs waits for the next turn, so a task that re-posts itself
    // cannot starve fds and timers.
    int ran = 0;
    for (const Task& task : running_) {
        task();
        ++ran;
    }
    // clear keeps the capacity for the next batch.
    running_.clear();
    return ran;
}

int PollLoop::run_due_timers() {
    const double now = mono_ms();
    int ran = 0;
    // Only timers already due when this pass began run, so a zero-interval repeat cannot spin
    // here; a repeat that fell behind during a stall fires once and resumes from now.
    Task task;
    double due = 0;
    while (timers_.take_due(now, &task, &due)) {
        task();  // may add or cancel timers
        ++ran;
    }
    return ran;
}

int PollLoop::run_once(double timeout_ms) {
    loop_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    int ran = run_posted();

    pollfds_.clear();
    pollids_.clear();
    // The eventfd always sits at index 0, which is why pollids_[i - 1] names the watch of
    // pollfds_[i].
    pollfds_.push_back(pollfd{wake_fd_, POLLIN, 0});
    for (const Watch& w : watches_) {
        if (!w.live) continue;
        pollfds_.push_back(pollfd{w.fd, POLLIN, 0});
        pollids_.push_back(w.id);
    }

    int wait = -1;
    const double due = timers_.next_due();
    // When this pass has already run work, poll only checks readiness and does not block.
    if (ran > 0) {
        wait = 0;
    } else {
        double limit = timeout_ms;
        if (due >= 0) {
            double until_due = std::max(0.0, due - mono_ms());
            // With timeout_ms 50 and a timer due in 12.3 ms the limit is 12.3, so poll waits 13
            // ms. A negative timeout with no timers keeps wait at -1 and blocks until an fd or the
            // eventfd is ready.
            limit = limit < 0 ? until_due : std::min(limit, until_due);
        }
        // Rounding up keeps poll from returning just before the timer is due and then spinning
        // through empty passes.
        if (limit >= 0) wait = static_cast<int>(std::ceil(limit));
    }
    {
        std::lock_guard<std::mutex> lock(post_mutex_);
        // Work posted since run_posted must not sit behind a blocking wait.
        if (!posted_.empty()) wait = 0;
    }

    int n = ::poll(pollfds_.data(), pollfds_.size(), wait);
    // EINTR is not reported; the pass goes on to run timers and posted work.
    if (n < 0 && errno != EINTR) std::perror("padlark: poll");
    if (n > 0) {
        // Draining lets the next poll block again.
        if (pollfds_[0].revents) drain_wake();
        for (std::size_t i = 1; i < pollfds_.size(); ++i) {
            if (!pollfds_[i].revents) continue;
            // The watch may have been cancelled by an earlier task of this turn.
            const TimerId id = pollids_[i - 1];
            Task task;
            bool found = false;
            for (const Watch& w : watches_) {
                // The task is copied out first because the task may add watches, and watches_ can
                // reallocate.
                if (w.live && w.id == id) {
                    task = w.task;
                    found = true;
                    break;
                }
            }
            if (!found) continue;
            task();
            ++ran;
        }
    }
    ran += run_due_timers();
    ran += run_posted();
    return ran;
}

void PollLoop::run() {
    while (!stopping_.load()) run_once(-1);
    // Clearing the flag lets run be called again.
    stopping_.store(false);
}

void PollLoop::run_for(double duration_ms) {
    const double end = mono_ms() + duration_ms;
    for (;;) {
        const double left = end - mono_ms();
        // run_for keeps passing until the deadline, even when there is nothing to run.
        if (left <= 0) break;
        run_once(left);
    }
}

void PollLoop::stop() {
    stopping_.store(true);
    if (wake_fd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
}

}  // namespace padlark::platform::linux_os
