// Stand-ins for the voice controller's services: a scripted recogniser, a microphone, the
// helper's service status and an indicator that records what it was asked to show.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "voice/stream/helper_service.h"
#include "voice/controller/indicator.h"
#include "voice/controller/microphone.h"
#include "voice/controller/recognizer.h"

namespace padlark::testing {

class FakeRequest final : public voice::RecognitionRequest {
public:
    // Each appended buffer adds its frame count to `frames` and one to `buffers`, so a test can
    // check both how much audio reached the request and in how many pieces.
    void append(voice::PcmView buffer) override {
        frames += buffer.frames;
        ++buffers;
    }
    void endAudio() override { ended = true; }
    int frames = 0;
    int buffers = 0;
    bool ended = false;
};

// A task whose results the test hands in. Cancelling posts one error, as the real one does.
class FakeTask final : public voice::RecognitionTask {
public:
    // The shared state outlives the task: FakeSpeech::tasks keeps it, and so does a pending cancel
    // callback, so a test can still inspect `cancelled` and `destroyed` after the controller drops
    // the task.
    struct State {
        std::shared_ptr<voice::RecognitionListener> listener;
        FakeRequest* request = nullptr;
        bool cancelled = false;
        bool destroyed = false;
    };
    FakeTask(std::shared_ptr<State> state, platform::MainQueue& queue) : state_(std::move(state)), queue_(queue) {}
    // Cancelling first means destroying a task that was never cancelled still posts the single
    // "cancelled" error; `destroyed` is set only after that.
    ~FakeTask() override {
        cancel();
        state_->destroyed = true;
    }
    // The flag makes a second cancel, including the one in the destructor, post nothing, so each
    // task reports at most one cancellation error.
    void cancel() override {
        if (state_->cancelled) return;
        state_->cancelled = true;
        // The context is a heap copy of the shared pointer, which keeps the state and its listener
        // alive until the queue runs the callback, even if this task is gone by then.
        queue_.post(platform::Task{&FakeTask::reportCancel, new std::shared_ptr<State>(state_), 0});
    }

private:
    static void reportCancel(void* ctx, std::uint64_t) {
        // Takes ownership of the heap copy so it is freed when the callback returns.
        std::unique_ptr<std::shared_ptr<State>> s(static_cast<std::shared_ptr<State>*>(ctx));
        voice::RecognitionUpdate u;
        u.error = "cancelled";
        (*s)->listener->onRecognition(u);
    }
    std::shared_ptr<State> state_;
    platform::MainQueue& queue_;
};

class FakeRecognizer final : public voice::SpeechRecognizer {
public:
    // `tasks` refers to the vector owned by FakeSpeech, so every session started by any recogniser
    // it creates is recorded in one place, in start order.
    FakeRecognizer(bool available, bool onDevice, std::vector<std::shared_ptr<FakeTask::State>>& tasks,
                   platform::MainQueue& queue)
        : available_(available), onDevice_(onDevice), tasks_(tasks), queue_(queue) {}
    bool available() override { return available_; }
    bool supportsOnDeviceRecognition() override { return onDevice_; }
    std::unique_ptr<voice::RecognitionRequest> makeRequest() override { return std::make_unique<FakeRequest>(); }
    std::unique_ptr<voice::RecognitionTask> recognize(voice::RecognitionRequest& request,
                                                      std::shared_ptr<voice::RecognitionListener> listener) override {
        auto state = std::make_shared<FakeTask::State>();
        state->listener = std::move(listener);
        // The request must be one this recogniser's makeRequest returned, since it is treated as a
        // FakeRequest.
        state->request = static_cast<FakeRequest*>(&request);
        tasks_.push_back(state);
        return std::make_unique<FakeTask>(state, queue_);
    }

private:
    bool available_;
    bool onDevice_;
    std::vector<std::shared_ptr<FakeTask::State>>& tasks_;
    platform::MainQueue& queue_;
};

class FakeSpeech final : public voice::SpeechService {
public:
    explicit FakeSpeech(platform::MainQueue& queue) : queue_(&queue) {}
    voice::SpeechAuth authorizationStatus() override { return status; }
    // Nothing answers on its own: the test calls `pendingAnswer` later to play the user's reply,
    // and `status` is left unchanged.
    void requestAuthorization(std::function<void(voice::SpeechAuth)> answer) override {
        ++authRequests;
        pendingAnswer = std::move(answer);
    }
    std::unique_ptr<voice::SpeechRecognizer> create(const std::string& locale) override {
        // Every asked locale is recorded, including ones the set lacks, for which create returns
        // null.
        createdFor.push_back(locale);
        if (!locales.contains(locale)) return nullptr;
        // The recogniser copies `available` and `onDevice` now, so later changes affect only
        // recognisers created afterwards.
        return std::make_unique<FakeRecognizer>(available, onDevice, tasks, *queue_);
    }

    // The task of the latest session and what it was asked.
    FakeTask::State& task() { return *tasks.back(); }
    // Like task(), needs at least one recognize call to have happened.
    FakeRequest& request() { return *tasks.back()->request; }
    // Hands a result to the latest task's listener, as the main thread would receive it.
    void result(const std::string& text, bool final) {
        voice::RecognitionUpdate u;
        u.hasResult = true;
        u.text = text;
        u.final = final;
        // The listener is called directly and synchronously, not through the queue.
        task().listener->onRecognition(u);
    }
    // A final result of a recogniser that weighed the command language itself.
    void decided(const std::string& text, bool wordsOnly, const std::string& unsure) {
        voice::RecognitionUpdate u;
        u.hasResult = true;
        u.text = text;
        u.final = true;
        u.wordsOnly = wordsOnly;
        u.unsure = unsure;
        task().listener->onRecognition(u);
    }
    void error() {
        voice::RecognitionUpdate u;
        u.error = "no speech";
        // An update carrying only an error text, unlike result() and decided(), which set
        // hasResult.
        task().listener->onRecognition(u);
    }

    voice::SpeechAuth status = voice::SpeechAuth::authorized;
    std::set<std::string> locales = {"en-US", "en-GB"};
    bool available = true;
    bool onDevice = true;
    int authRequests = 0;
    std::function<void(voice::SpeechAuth)> pendingAnswer;
    std::vector<std::string> createdFor;
    std::vector<std::shared_ptr<FakeTask::State>> tasks;

private:
    platform::MainQueue* queue_;
};

class FakeMicrophone final : public voice::Microphone {
public:
    voice::MicAuth authorizationStatus() override { return status; }
    void requestAccess(std::function<void(voice::MicAuth)> answer) override {
        ++accessRequests;
        pendingAnswer = std::move(answer);
    }
    bool openSettings() override {
        ++settingsOpened;
        return settingsOpen;
    }
    bool settingsOpen = true;  // whether a sound settings program "exists"
    std::string startError = "no such source";  // what a start that fails says
    voice::CaptureFormat inputFormat() override { return format; }
    // On success the sink is kept so the test can push audio through it; on failure `*error` gets
    // `startError`, the sink is left null, and `starts` is counted either way.
    bool start(voice::MicrophoneSink& s, std::string* error) override {
        ++starts;
        if (!startOk) {
            *error = startError;
            return false;
        }
        sink = &s;
        running = true;
        return true;
    }
    // Counted on every call, whether or not the microphone was running.
    void stop() override {
        ++stops;
        running = false;
        sink = nullptr;
    }

    voice::MicAuth status = voice::MicAuth::authorized;
    voice::CaptureFormat format{16000, 1};
    bool startOk = true;
    bool running = false;
    voice::MicrophoneSink* sink = nullptr;
    int starts = 0, stops = 0, accessRequests = 0, settingsOpened = 0;
    std::function<void(voice::MicAuth)> pendingAnswer;
};

class FakeHelper final : public voice::HelperService {
public:
    bool enabled() override { return isEnabled; }
    bool isEnabled = true;
};

class RecordingIndicator final : public voice::VoiceIndicator {
public:
    void show(const std::optional<std::string>& message, const std::string& icon) override {
        // For example, message "Muted" with icon "mic" is recorded as `show "Muted" mic`, and no
        // message with icon "ear" as `show listening ear`.
        events.push_back("show " + (message ? "\"" + *message + "\"" : std::string("listening")) + " " + icon);
    }
    void hide(double delaySeconds) override {
        char text[32];
        // One decimal place: a delay of 2 is recorded as "hide 2.0", and 0.5 as "hide 0.5".
        std::snprintf(text, sizeof text, "hide %.1f", delaySeconds);
        events.push_back(text);
    }
    // An empty string when nothing has been shown or hidden yet.
    std::string last() const { return events.empty() ? std::string() : events.back(); }
    std::vector<std::string> events;
};

}  // namespace padlark::testing
