/*
 * Runs posted jobs on one thread in the order they were queued. post and run share the deque and
 * the closing flag under the mutex, and the condition variable wakes the thread for each new job
 * or for shutdown.
 */
#include "voice/stream/voice_stream_worker.h"

#include <pthread.h>

namespace padlark::voice {

SerialWorker::SerialWorker(std::string name) : name_(std::move(name)) {
    thread_ = std::thread(&SerialWorker::run, this);
}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    // Linux keeps at most 15 characters of a thread name.
    const std::string kernel_name = name_.substr(0, 15);
    pthread_setname_np(pthread_self(), kernel_name.c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Empty here means closing was set with nothing left, so jobs queued before
            // destruction still run.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace padlark::voice
