/*
 * Connects the recogniser interface to a per-model pocketsphinx engine. A request turns each
 * incoming float PCM buffer into 16-bit samples at 16 kHz, resampling when needed, and appends
 * them to a shared Utterance. recognize copies the request's options and listener into that
 * utterance, submits it to the engine and returns a task that can cancel it. The Utterance is the
 * state shared between these callers and the engine. It is guarded by its mutex, and its `wake`
 * condition variable is notified after each change. The service creates one engine per model id on
 * first use and keeps it, remembering the most recent one for lastStats.
 */
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"

#include <algorithm>
#include <cmath>

#include "voice/pocketsphinx/pocketsphinx_engine.h"

namespace padlark::voice {

namespace {

// The rate the model decodes at; buffers at any other rate go through a LowPassResampler to this
// rate.
constexpr int kModelRate = 16000;

// Clamps to [-1, 1], scales by 32767 and rounds to nearest, so -1 gives -32767 and never -32768;
// 0.5 gives 16383.5, which lrint rounds to the even 16384 under the default rounding mode.
std::int16_t toSample(float v) {
    const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

// The last samples of the input so far, through the resampler (under the utterance's lock).
void flushResampler(Utterance& u) {
    // Without a resampler the input was already at the model rate, so no samples are held back.
    if (!u.resampler) return;
    // `resampled` is a scratch buffer reused for every push and finish.
    u.resampled.clear();
    u.resampler->finish(u.resampled);
    for (const float v : u.resampled) u.pending.push_back(toSample(v));
}

class PocketsphinxRequest final : public RecognitionRequest {
public:
    PocketsphinxRequest() : utterance_(std::make_shared<Utterance>()) {}

    void append(PcmView buffer) override {
        // Empty or malformed buffers are dropped without touching the utterance's state.
        if (!buffer.samples || buffer.frames <= 0 || buffer.sample_rate <= 0) return;
        Utterance& u = *utterance_;
        std::lock_guard<std::mutex> lock(u.mutex);
        // Audio arriving after endAudio or cancel is ignored.
        if (u.ended || u.cancelled) return;
        if (buffer.sample_rate != u.inputRate) {
            // A new rate (the first buffer, or the source changed): what the old one left is
            // heard first.
            flushResampler(u);
            u.inputRate = buffer.sample_rate;
            // At exactly 16 kHz no resampler is used, and samples are converted one for one in the
            // branch below.
            u.resampler = buffer.sample_rate == kModelRate
                              ? nullptr
                              : std::make_unique<LowPassResampler>(buffer.sample_rate, kModelRate);
        }
        if (!u.resampler) {
            for (int i = 0; i < buffer.frames; ++i) u.pending.push_back(toSample(buffer.samples[i]));
        } else {
            u.resampled.clear();
            u.resampler->push(buffer.samples, static_cast<std::size_t>(buffer.frames), u.resampled);
            for (const float v : u.resampled) u.pending.push_back(toSample(v));
        }
        // Notified after the samples are queued, so a waiter on `wake` finds them in `pending`.
        u.wake.notify_all();
    }

    void endAudio() override {
        Utterance& u = *utterance_;
        {
            std::lock_guard<std::mutex> lock(u.mutex);
            // The tail is flushed only on the first endAudio, so calling it twice never queues the
            // resampler's remainder twice.
            if (!u.ended) flushResampler(u);
            u.ended = true;
        }
        u.wake.notify_all();
    }

    const std::shared_ptr<Utterance>& utterance() const { return utterance_; }

private:
    std::shared_ptr<Utterance> utterance_;
};

class PocketsphinxTask final : public RecognitionTask {
public:
    PocketsphinxTask(platform::MainQueue& queue, std::shared_ptr<Utterance> utterance)
        : queue_(queue), utterance_(std::move(utterance)) {}
    // Destroying a task cancels its utterance; cancel's early return makes this harmless after an
    // explicit cancel.
    ~PocketsphinxTask() override { cancel(); }

    void cancel() override {
        Utterance& u = *utterance_;
        {
            std::lock_guard<std::mutex> lock(u.mutex);
            // Cancel runs once: a second call returns here without notifying or posting again.
            if (u.cancelled) return;
            u.cancelled = true;
        }
        u.wake.notify_all();
        // A "cancelled" update reaches the listener only when the utterance has not already
        // finished.
        if (!u.finished) postUpdate(queue_, utterance_, RecognitionUpdate{false, {}, false, "cancelled", false, {}});
    }

private:
    platform::MainQueue& queue_;
    std::shared_ptr<Utterance> utterance_;
};

class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    PocketsphinxRecognizer(platform::MainQueue& queue, std::shared_ptr<PocketsphinxSpeechService::Engine> engine)
        : queue_(queue), engine_(std::move(engine)) {}

    bool available() override { return true; }
    bool supportsOnDeviceRecognition() override { return true; }

    std::unique_ptr<RecognitionRequest> makeRequest() override { return std::make_unique<PocketsphinxRequest>(); }

    std::unique_ptr<RecognitionTask> recognize(RecognitionRequest& request,
                                               std::shared_ptr<RecognitionListener> listener) override {
        // The request must come from this recogniser's makeRequest; any other RecognitionRequest
        // type makes this cast invalid.
        auto& r = static_cast<PocketsphinxRequest&>(request);
        const std::shared_ptr<Utterance>& u = r.utterance();
        // Options and listener are stored before submit so the engine has them from the start.
        u->options = request.options;
        u->listener = std::move(listener);
        engine_->submit(u);
        return std::make_unique<PocketsphinxTask>(queue_, u);
    }

private:
    platform::MainQueue& queue_;
    std::shared_ptr<PocketsphinxSpeechService::Engine> engine_;
};

}  // namespace

PocketsphinxSpeechService::PocketsphinxSpeechService(platform::MainQueue& queue, std::string modelRoot)
    : queue_(queue), modelRoot_(std::move(modelRoot)) {}

PocketsphinxSpeechService::~PocketsphinxSpeechService() = default;

SpeechAuth PocketsphinxSpeechService::authorizationStatus() {
    return anyModelInstalled(modelRoot_) ? SpeechAuth::authorized : SpeechAuth::restricted;
}

namespace {
struct AuthAnswer {
    std::function<void(SpeechAuth)> answer;
    SpeechAuth status;
};
void deliverAuth(void* ctx, std::uint64_t) {
    // Takes ownership of the AuthAnswer allocated in requestAuthorization, so it is freed after
    // delivery even when `answer` is empty.
    std::unique_ptr<AuthAnswer> a(static_cast<AuthAnswer*>(ctx));
    if (a->answer) a->answer(a->status);
}
}  // namespace

void PocketsphinxSpeechService::requestAuthorization(std::function<void(SpeechAuth)> answer) {
    // Nothing to ask on this system: the answer is whether a model is installed.
    auto* a = new AuthAnswer{std::move(answer), authorizationStatus()};
    // The answer always arrives later on the main queue, never inside this call.
    queue_.post(platform::Task{&deliverAuth, a, 0});
}

std::unique_ptr<SpeechRecognizer> PocketsphinxSpeechService::create(const std::string& locale) {
    const std::optional<PocketsphinxModel> model = findModel(modelRoot_, locale);
    // A locale with no usable model gives no recogniser; findModel already falls back to US
    // English for English locales.
    if (!model) return nullptr;
    return std::make_unique<PocketsphinxRecognizer>(queue_, engineFor(*model));
}

void PocketsphinxSpeechService::warmUp(const std::string& locale) {
    if (const std::optional<PocketsphinxModel> model = findModel(modelRoot_, locale)) engineFor(*model)->warmUp();
}

bool PocketsphinxSpeechService::releaseModels() {
    bool all = true;
    // unload is called before `&& all`, so every engine is asked to unload even after one has
    // refused.
    for (auto& [id, engine] : engines_) all = engine->unload() && all;
    return all;
}

bool PocketsphinxSpeechService::anyModelLoaded() const {
    for (const auto& [id, engine] : engines_)
        if (engine->loaded()) return true;
    return false;
}

void PocketsphinxSpeechService::setNormalisationFile(std::string path) { normalisationFile_ = std::move(path); }

void PocketsphinxSpeechService::speakerTrainingChanged() {
    for (auto& [id, engine] : engines_) engine->reload();
}

RecognitionStats PocketsphinxSpeechService::lastStats() const {
    // Before any engine exists the figures are all zero and empty.
    return lastEngine_ ? lastEngine_->lastStats() : RecognitionStats{};
}

std::shared_ptr<PocketsphinxSpeechService::Engine> PocketsphinxSpeechService::engineFor(const PocketsphinxModel& model) {
    // operator[] inserts an empty slot for a new id, so each model id gets exactly one engine,
    // built with the normalisation file set at that moment. lastEngine_ follows the latest create
    // or warmUp.
    std::shared_ptr<Engine>& engine = engines_[model.id];
    if (!engine) engine = std::make_shared<Engine>(queue_, model, normalisationFile_);
    lastEngine_ = engine;
    return engine;
}

}  // namespace padlark::voice
