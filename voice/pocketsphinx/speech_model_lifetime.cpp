#include "voice/pocketsphinx/speech_model_lifetime.h"

#include "voice/pocketsphinx/pocketsphinx_recognizer.h"

namespace padlark::voice {

SpeechModelLifetime::SpeechModelLifetime(PocketsphinxSpeechService& speech, platform::MainQueue& queue,
                                         platform::Clock& clock, double releaseAfterMs)
    : speech_(speech), queue_(queue), clock_(clock), releaseAfterMs_(releaseAfterMs) {}

SpeechModelLifetime::~SpeechModelLifetime() {
    if (timer_) queue_.cancel(timer_);
}

SpeechAuth SpeechModelLifetime::authorizationStatus() { return speech_.authorizationStatus(); }

void SpeechModelLifetime::requestAuthorization(std::function<void(SpeechAuth)> answer) {
    speech_.requestAuthorization(std::move(answer));
}

std::unique_ptr<SpeechRecognizer> SpeechModelLifetime::create(const std::string& locale) {
    used();
    return speech_.create(locale);
}

void SpeechModelLifetime::warmUp(const std::string& locale) {
    used();
    speech_.warmUp(locale);
}

void SpeechModelLifetime::speakerTrainingChanged() { speech_.speakerTrainingChanged(); }

void SpeechModelLifetime::used() {
    lastUse_ = clock_.now_ms();
    // One timer at a time: it looks at the latest use when it fires, so a burst of uses costs
    // nothing more.
    if (!timer_) timer_ = queue_.after(releaseAfterMs_, platform::Task{&onReleaseTimer, this, 0});
}

void SpeechModelLifetime::onReleaseTimer(void* self, std::uint64_t) {
    auto* s = static_cast<SpeechModelLifetime*>(self);
    s->timer_ = 0;
    const double idle = s->clock_.now_ms() - s->lastUse_;
    // A model still decoding an utterance stays; it is looked at again a full period later.
    if (idle >= s->releaseAfterMs_ && s->speech_.releaseModels()) return;
    const double wait = idle >= s->releaseAfterMs_ ? s->releaseAfterMs_ : s->releaseAfterMs_ - idle;
    s->timer_ = s->queue_.after(wait, platform::Task{&onReleaseTimer, s, 0});
}

}  // namespace padlark::voice
