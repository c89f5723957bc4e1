// Recognising a whole recording with a speech service, outside the application: the audio is
// handed over as a session would hand it (1024-frame buffers, then the end of audio), and the
// results are collected on the calling thread, which acts as the main thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "voice/controller/recognizer.h"

namespace padlark::tools {

// A main queue for a program without an event loop: posts from any thread wait until the
// calling thread runs them. Timers are not offered (nothing here needs them).
class WaitingQueue final : public platform::MainQueue {
public:
    void post(platform::Task task) override;
    platform::TimerId after(double, platform::Task) override { return 0; }
    platform::TimerId repeat(double, double, double, platform::Task) override { return 0; }
    void cancel(platform::TimerId) override {}
    platform::TimerId watch_fd(int, platform::Task) override { return 0; }
    // Runs what was posted, waiting up to timeout_ms for something to arrive. False on timeout.
    bool runOnce(int timeout_ms);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::Task> posted_;
};

struct ListenOutcome {
    bool finished = false;  // a final result or an error came back
    std::string text;       // the final transcript
    std::string error;      // when the task ended with an error
};

// Keeps what a recognition task reports until its final result or error.
class OutcomeCollector final : public voice::RecognitionListener {
public:
    void onRecognition(const voice::RecognitionUpdate& update) override;
    ListenOutcome outcome;
};

// Feeds the samples to a new task of `recognizer` and waits for its final result.
ListenOutcome listenTo(voice::SpeechRecognizer& recognizer, WaitingQueue& queue, const std::vector<float>& samples,
                       int sampleRate, const voice::RequestOptions& options, int timeout_ms = 120000);

}  // namespace padlark::tools
