// A stand-in for the recogniser's speaker training: models by language, a prompt list, what is
// trained, and a training run the test steers (succeed, fail, or run until cancelled), plus
// made-up takes to feed a microphone with.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "services/voice_training_trainer.h"

namespace padlark::testing {

class FakeTrainer final : public ui::SpeakerTrainer {
public:
    enum class Run { succeed, fail, untilCancelled };

    std::string modelFor(const std::string& locale) override {
        const auto it = models.find(locale);
        return it == models.end() ? std::string() : it->second;
    }
    std::vector<std::string> prompts() override { return promptList; }
    bool hasTraining(const std::string& model) override {
        std::lock_guard<std::mutex> lock(mutex);
        return trained.contains(model);
    }
    bool resetTraining(const std::string& model, std::string* error) override {
        ++resets;
        if (!resetError.empty()) {
            *error = resetError;
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        trained.erase(model);
        return true;
    }
    ui::TrainingOutcome train(const std::string& model, const std::vector<ui::TrainingTake>& takes,
                              const ui::TrainingProgressFn& progress, const std::atomic<bool>& cancelled) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            trainedOn = takes;
            trainedModel = model;
        }
        progress(0.25, "Reading the recordings");
        switch (run) {
        case Run::untilCancelled:
            while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel = true;
            return {false, "cancelled"};
        case Run::fail:
            return {false, failure};
        case Run::succeed:
            break;
        }
        progress(1.0, "Saving");
        std::lock_guard<std::mutex> lock(mutex);
        trained.insert(model);
        return {true, {}};
    }
    void trainingChanged(const std::string& model) override { changedFor.push_back(model); }

    std::map<std::string, std::string> models = {{"en-US", "en-us"}, {"en-GB", "en-us"}};
    std::vector<std::string> promptList = {"the quick brown fox", "press enter", "new line"};
    Run run = Run::succeed;
    std::string failure = "the model has no mixture weights";
    std::string resetError;
    int resets = 0;
    std::vector<std::string> changedFor;
    std::atomic<bool> sawCancel{false};

    std::mutex mutex;
    std::set<std::string> trained;
    std::vector<ui::TrainingTake> trainedOn;
    std::string trainedModel;
};

// Something like speech at `rate`: a 150 Hz buzz with its harmonics, rising and falling four
// times a second, at about `amplitude`.
inline std::vector<float> speechLike(int rate, double seconds, double amplitude = 0.3) {
    std::vector<float> out(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 4 * t);
        double v = 0;
        for (int h = 1; h <= 5; ++h) v += std::sin(2 * std::numbers::pi * 150 * h * t) / h;
        out[i] = static_cast<float>(amplitude * envelope * v / 2.3);
    }
    return out;
}

inline std::vector<float> tone(int rate, double seconds, double hz, double amplitude) {
    std::vector<float> out(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// Runs the event loop until `done` holds (for work that ends on another thread), at most 10 s.
template <class Done>
bool waitFor(Done done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace padlark::testing
