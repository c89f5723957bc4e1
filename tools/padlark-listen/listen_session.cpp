/*
 * Lets speech work finish on the calling thread. Other threads post tasks to WaitingQueue, and the
 * calling thread runs them in runOnce. listenTo gives the recognizer a shared OutcomeCollector,
 * feeds it the samples, ends the audio, then pumps the queue until the collector is finished or
 * the deadline passes.
 */
#include "tools/padlark-listen/listen_session.h"

#include <algorithm>
#include <chrono>

namespace padlark::tools {

void WaitingQueue::post(platform::Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The task is stored under the lock; waiters are woken after the lock is released.
        posted_.push_back(task);
    }
    arrived_.notify_all();
}

bool WaitingQueue::runOnce(int timeout_ms) {
    std::vector<platform::Task> tasks;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers tasks posted before the wait began and spurious wakeups; with a
        // timeout of 0 it only checks.
        if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !posted_.empty(); }))
            return false;
        // The whole batch is taken and run outside the lock, so a task that posts again does not
        // deadlock; its post runs on the next call.
        tasks.swap(posted_);
    }
    for (const platform::Task& t : tasks) t();
    return true;
}

void OutcomeCollector::onRecognition(const voice::RecognitionUpdate& update) {
    // Partial results keep replacing text; only a final result or an update without a result ends
    // the wait.
    if (update.hasResult) {
        outcome.text = update.text;
        if (update.final) outcome.finished = true;
    } else {
        outcome.error = update.error;
        outcome.finished = true;
    }
}

ListenOutcome listenTo(voice::SpeechRecognizer& recognizer, WaitingQueue& queue, const std::vector<float>& samples,
                       int sampleRate, const voice::RequestOptions& options, int timeout_ms) {
    auto collector = std::make_shared<OutcomeCollector>();
    std::unique_ptr<voice::RecognitionRequest> request = recognizer.makeRequest();
    request->options = options;
    std::unique_ptr<voice::RecognitionTask> task = recognizer.recognize(*request, collector);
    constexpr int kBuffer = 1024;
    // The samples go in 1024-frame buffers: 2500 samples are sent as 1024, 1024 and 452.
    for (std::size_t at = 0; at < samples.size(); at += kBuffer) {
        const int frames = static_cast<int>(std::min<std::size_t>(kBuffer, samples.size() - at));
        request->append(voice::PcmView{samples.data() + at, frames, sampleRate});
    }
    request->endAudio();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!collector->outcome.finished && std::chrono::steady_clock::now() < until) queue.runOnce(200);
    // The task is destroyed before draining, so anything its teardown posts is run here while the
    // collector still exists.
    task.reset();
    // The cancellation a finished task may still post is not wanted: the collector goes away.
    while (queue.runOnce(0)) {
    }
    return collector->outcome;
}

}  // namespace padlark::tools
