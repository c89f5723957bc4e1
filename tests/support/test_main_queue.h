// A main queue for tests of code that posts from other threads: posts are collected under a
// lock and handed to the simulated queue when the test (the main thread) drains them; timers
// run on the simulated queue's virtual clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace padlark::testing {

class TestMainQueue final : public platform::MainQueue {
public:
    void post(platform::Task task) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back(task);
        }
        arrived_.notify_all();
    }
    platform::TimerId after(double delay_ms, platform::Task task) override {
        return sim.after(delay_ms, task);
    }
    platform::TimerId repeat(double first, double interval, double leeway, platform::Task task) override {
        return sim.repeat(first, interval, leeway, task);
    }
    void cancel(platform::TimerId id) override { sim.cancel(id); }
    platform::TimerId watch_fd(int fd, platform::Task task) override { return sim.watch_fd(fd, task); }

    // Runs what other threads posted and what is due now.
    void drain() {
        std::vector<platform::Task> tasks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks.swap(posted_);
        }
        for (const auto& t : tasks) t();
        sim.run_pending();
    }
    // Waits (real time) for a post from another thread, then drains. False on timeout.
    bool wait_and_drain(int timeout_ms = 3000) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [this] { return !posted_.empty(); }))
                return false;
        }
        drain();
        return true;
    }
    std::size_t posted() {
        std::lock_guard<std::mutex> lock(mutex_);
        return posted_.size();
    }
    // Moves virtual time on by ms, running timers as they fall due.
    void advance(double ms) {
        drain();
        sim.run_until(sim.now() + ms);
    }

    platform::sim::SimQueue sim;

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::Task> posted_;
};

}  // namespace padlark::testing
