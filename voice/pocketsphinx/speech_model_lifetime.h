// Keeps the embedded recogniser's model in memory only while it is in use. The model (tens of
// megabytes of acoustic model, language model and dictionary) is loaded when a recognition is
// first asked for, or ahead of time through warmUp when a remote that will use it connects, and
// released once no recognition has been asked for during kReleaseAfterMs. The next recognition
// loads it again and waits for the load.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "voice/controller/recognizer.h"

namespace padlark::voice {

class PocketsphinxSpeechService;

class SpeechModelLifetime final : public SpeechService {
public:
    static constexpr double kReleaseAfterMs = 5 * 60 * 1000.0;

    SpeechModelLifetime(PocketsphinxSpeechService& speech, platform::MainQueue& queue, platform::Clock& clock,
                        double releaseAfterMs = kReleaseAfterMs);
    ~SpeechModelLifetime() override;
    SpeechModelLifetime(const SpeechModelLifetime&) = delete;
    SpeechModelLifetime& operator=(const SpeechModelLifetime&) = delete;

    SpeechAuth authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuth)> answer) override;
    std::unique_ptr<SpeechRecognizer> create(const std::string& locale) override;

    // Starts loading the locale's model now (a remote that speaks to it has connected).
    void warmUp(const std::string& locale);
    // The user trained or reset their voice: a model in memory is loaded again with (or
    // without) the speaker transform.
    void speakerTrainingChanged();

private:
    void used();
    static void onReleaseTimer(void* self, std::uint64_t);

    PocketsphinxSpeechService& speech_;
    platform::MainQueue& queue_;
    platform::Clock& clock_;
    double releaseAfterMs_;
    double lastUse_ = 0;
    platform::TimerId timer_ = 0;
};

// The application's wiring (VoiceController::shared()): starts loading the model for each remote
// in `connected` that was not connected at the previous call and has voice input on.
void prepareSpeechFor(const std::vector<int>& connected);
// The application's wiring: the "Train your voice" dialog trained or reset the speaker transform.
void speakerTrainingChanged();

}  // namespace padlark::voice
