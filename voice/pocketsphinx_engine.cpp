/*
 * Runs one speech decoder per model on its own worker thread: the model is loaded when first
 * needed, queued utterances are decoded as their audio arrives, and results are posted to the main
 * queue. submit, warmUp and unload pass work to the thread under mutex_, and wake_ wakes it; run
 * takes one job at a time. decode runs audio through the dictation search, may decode the kept
 * audio again with a grammar built from the utterance's hints, and chooses between the two
 * readings. deliver hands updates to listeners on the main thread and drops updates for utterances
 * that are cancelled or already finished.
 */
#include "voice/pocketsphinx_engine.h"

#include <pocketsphinx.h>
#include <sphinxbase/jsgf.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "voice/pocketsphinx_hints.h"

namespace padlark::voice {

namespace {

// decode starts each utterance in the dictation search; hintReading switches to the hint search
// and always switches back.
constexpr const char* kDictationSearch = "_default";
constexpr const char* kHintSearch = "hints";
// 4000 samples at 16 kHz is a quarter second of audio.
constexpr std::size_t kPartialEverySamples = 4000;  // a partial result at most every 0.25 s
// Thirty seconds at 16 kHz; taken_ reserves an eighth of this, 60000 samples.
constexpr std::size_t kReserveSamples = 16000 * 30;
// At 10 ms per frame, 40 frames is 0.4 s.
constexpr int kMinHintFramesAlone = 40;  // 0.4 s of words when dictation heard none

// Adds the time its scope took to a total: decoder time only, not time spent waiting for audio.
class Stopwatch {
public:
    explicit Stopwatch(double& total) : total_(total), began_(std::chrono::steady_clock::now()) {}
    ~Stopwatch() { total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count(); }

private:
    double& total_;
    std::chrono::steady_clock::time_point began_;
};

// Frames covered by words (not silence or fillers) in the best path of the last utterance.
int speechFrames(ps_decoder_t* ps) {
    // Tokens starting with '<', '[' or '+' are silence and filler marks and are skipped. A
    // segment's first and last frames are both included, so frames 10..19 count as 10.
    int frames = 0;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (!word || word[0] == '<' || word[0] == '[' || word[0] == '+') continue;
        int first = 0, last = 0;
        ps_seg_frames(seg, &first, &last);
        frames += last - first + 1;
    }
    return frames;
}

// Sets the hint grammar as a search. (The library's own ps_set_jsgf_string keeps the parsed
// grammar forever; this frees it once the search has its finite-state form.)
bool setGrammar(ps_decoder_t* ps, const std::string& text) {
    jsgf_t* jsgf = jsgf_parse_string(text.c_str(), nullptr);
    if (!jsgf) return false;
    bool ok = false;
    if (jsgf_rule_t* rule = jsgf_get_public_rule(jsgf)) {
        // The grammar is built with the decoder's own -lw, so its scores are weighted like the
        // dictation search.
        const float lw = static_cast<float>(cmd_ln_float32_r(ps_get_config(ps), "-lw"));
        if (fsg_model_t* fsg = jsgf_build_fsg(jsgf, rule, ps_get_logmath(ps), lw)) {
            ok = ps_set_fsg(ps, kHintSearch, fsg) >= 0;
            fsg_model_free(fsg);
        }
    }
    jsgf_grammar_free(jsgf);
    return ok;
}

// One per update, allocated by postUpdate and owned by the queued task until deliver runs.
struct Delivery {
    std::shared_ptr<Utterance> utterance;
    RecognitionUpdate update;
};

void deliver(void* ctx, std::uint64_t) {
    // The unique_ptr frees the delivery on every return path, including the early ones.
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(ctx));
    Utterance& u = *d->utterance;
    // finished is touched only here, on the main queue, so it needs no lock; cancelled is set from
    // other threads and is read under the utterance's mutex.
    if (u.finished || !u.listener) return;
    if (d->update.hasResult) {
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(u.mutex);
            cancelled = u.cancelled;
        }
        if (cancelled) return;
        if (d->update.final) u.finished = true;
    } else {
        // An update with no result carries an error and always ends the utterance.
        u.finished = true;
    }
    u.listener->onRecognition(d->update);
}

}  // namespace

void postUpdate(platform::MainQueue& queue, const std::shared_ptr<Utterance>& utterance,
                RecognitionUpdate update) {
    // The shared_ptr copy keeps the utterance alive until delivery, even if everyone else has let
    // it go.
    auto* d = new Delivery{utterance, std::move(update)};
    queue.post(platform::Task{&deliver, d, 0});
}

PocketsphinxSpeechService::Engine::Engine(platform::MainQueue& queue, PocketsphinxModel model)
    : queue_(queue), model_(std::move(model)) {
    // Reserved up front so that up to 30 s of audio does not make the decoder thread reallocate.
    audio_.reserve(kReserveSamples);
    taken_.reserve(kReserveSamples / 8);
    // The thread starts last, once every member it reads is initialised.
    thread_ = std::thread([this] { run(); });
}

PocketsphinxSpeechService::Engine::~Engine() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Nothing waits for audio that will never come: queued utterances and the one being
        // decoded are all cancelled.
        jobs_.push_back(current_);
        for (const auto& u : jobs_) {
            if (!u) continue;
            std::lock_guard<std::mutex> ulock(u->mutex);
            u->cancelled = true;
            u->wake.notify_all();
        }
    }
    wake_.notify_all();
    // Joining before ps_free matters because the worker thread is the only user of the decoder.
    thread_.join();
    if (ps_) ps_free(ps_);
}

void PocketsphinxSpeechService::Engine::warmUp() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // warm_ makes run load the model even with no job queued.
        warm_ = true;
    }
    wake_.notify_all();
}

bool PocketsphinxSpeechService::Engine::unload() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is refused while an utterance is queued, decoding or a warm-up is pending;
        // run checks again before freeing the decoder.
        if (current_ || !jobs_.empty() || warm_) return false;
        unload_ = true;
    }
    wake_.notify_all();
    return true;
}

void PocketsphinxSpeechService::Engine::submit(std::shared_ptr<Utterance> utterance) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(utterance));
    }
    wake_.notify_all();
}

RecognitionStats PocketsphinxSpeechService::Engine::lastStats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

void PocketsphinxSpeechService::Engine::run() {
    for (;;) {
        std::shared_ptr<Utterance> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || warm_ || unload_ || !jobs_.empty(); });
            if (stopping_) return;
            // exchange clears the request, and the condition is tested again because a job or
            // warm-up may have arrived after unload accepted.
            if (std::exchange(unload_, false) && jobs_.empty() && !warm_ && ps_) {
                ps_free(ps_);  // only this thread touches the decoder
                ps_ = nullptr;
                loaded_ = false;
                grammar_.clear();
                continue;
            }
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // current_ is set under the lock before loading, so unload sees the engine as busy
            // during a slow load; warm_ is cleared because load follows.
            current_ = job;
            warm_ = false;
        }
        // load runs even without a job, which is how a warm-up loads the model.
        const bool ready = load();
        if (!job) continue;
        if (!ready) {
            // An update with no result ends the utterance with this message.
            postUpdate(queue_, job, RecognitionUpdate{false, {}, false, "the speech model could not be loaded"});
            continue;
        }
        decode(job);
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing current_ under the lock is what lets a later unload succeed.
        current_.reset();  // idle again: the model may be released
    }
}

bool PocketsphinxSpeechService::Engine::load() {
    // loadFailed_ makes a failure permanent: later jobs get the error without another load
    // attempt.
    if (ps_ || loadFailed_) return ps_ != nullptr;
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acoustic.c_str(), "-lm",
                                   model_.language.c_str(), "-dict", model_.dictionary.c_str(),
                                   // Dither: digital silence (exact zeros) upsets the features.
                                   "-dither", "yes", "-seed", "1", "-logfn", "/dev/null", nullptr);
    if (config) {
        ps_ = ps_init(config);
        cmd_ln_free_r(config);  // the decoder keeps its own reference
    }
    loaded_ = ps_ != nullptr;
    if (!ps_) {
        loadFailed_ = true;
        std::fprintf(stderr, "Padlark speech: couldn't load the model in %s\n", model_.acoustic.c_str());
    }
    return ps_ != nullptr;
}

// Returns false when cancelled and true once the utterance has ended. Audio is swapped out under
// the lock and decoded outside it, so a decode never blocks the thread adding audio. Each chunk is
// also appended to audio_ for the hint pass, and a partial result is posted at most every 4000
// samples and only when its text changes.
bool PocketsphinxSpeechService::Engine::listen(const std::shared_ptr<Utterance>& u) {
    std::size_t sinceReport = 0;
    std::string lastPartial;
    for (;;) {
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(u->mutex);
            u->wake.wait(lock, [&] { return u->cancelled || u->ended || !u->pending.empty(); });
            if (u->cancelled) return false;
            taken_.swap(u->pending);
            u->pending.clear();
            ended = u->ended;
        }
        if (!taken_.empty()) {
            audio_.insert(audio_.end(), taken_.begin(), taken_.end());
            const Stopwatch busy(busySeconds_);
            ps_process_raw(ps_, taken_.data(), taken_.size(), FALSE, FALSE);
            sinceReport += taken_.size();
            taken_.clear();
        }
        // Audio that arrived together with the end has already been decoded at this point.
        if (ended) return true;
        if (u->options.partialResults && sinceReport >= kPartialEverySamples) {
            sinceReport = 0;
            const char* hyp = ps_get_hyp(ps_, nullptr);
            const std::string text = formatDictation(hyp ? hyp : "", false);
            if (text != lastPartial) {
                lastPartial = text;
                postUpdate(queue_, u, RecognitionUpdate{true, text, false, {}});
            }
        }
    }
}

bool PocketsphinxSpeechService::Engine::hintReading(const std::vector<std::string>& hints, std::string* hyp,
                                                    int* frames) {
    // The grammar keeps only hint words the dictionary knows; an empty grammar means no hint can
    // be read.
    const std::string grammar = hintGrammar(hints, [this](const std::string& word) {
        char* phones = ps_lookup_word(ps_, word.c_str());
        if (!phones) return false;
        ckd_free(phones);
        return true;
    });
    if (grammar.empty()) return false;
    if (grammar != grammar_) {
        if (!setGrammar(ps_, grammar)) {
            // Clearing the cached grammar makes the next call build the search again instead of
            // trusting a failed one.
            grammar_.clear();
            return false;
        }
        grammar_ = grammar;
    }
    if (ps_set_search(ps_, kHintSearch) < 0) return false;
    ps_start_utt(ps_);
    // The whole utterance is decoded again from audio_, separately from the dictation pass.
    ps_process_raw(ps_, audio_.data(), audio_.size(), FALSE, FALSE);
    ps_end_utt(ps_);
    const char* text = ps_get_hyp(ps_, nullptr);
    const bool found = text && *text;
    if (found) {
        *hyp = text;
        *frames = speechFrames(ps_);
    }
    // The dictation search is restored whether or not anything was found.
    ps_set_search(ps_, kDictationSearch);
    return found;
}

void PocketsphinxSpeechService::Engine::decode(const std::shared_ptr<Utterance>& u) {
    // Per-utterance state is reset; busySeconds_ collects only decoder time, through the Stopwatch
    // scopes.
    audio_.clear();
    busySeconds_ = 0;
    ps_set_search(ps_, kDictationSearch);
    ps_start_utt(ps_);
    const bool complete = listen(u);
    {
        const Stopwatch busy(busySeconds_);
        ps_end_utt(ps_);
    }
    // A cancelled utterance gets no final result and leaves stats_ as it was.
    if (!complete) return;  // cancelled: the task already reported it

    const char* lmText = ps_get_hyp(ps_, nullptr);
    const std::string dictation = lmText ? lmText : "";
    // This must be read before hintReading, which replaces the decoder's last utterance.
    const int dictationFrames = speechFrames(ps_);

    RecognitionStats stats;
    stats.audioSeconds = static_cast<double>(audio_.size()) / 16000.0;
    stats.dictation = dictation;
    std::string text = formatDictation(dictation, u->options.addsPunctuation);
    std::string hint;
    int hintFrames = 0;
    // Dictation that heard nothing may still hold a short command it had no words for (the
    // grammar must then cover a clear stretch of speech), but silence must stay silence.
    if (!u->options.contextualStrings.empty() &&
        [&] {
            const Stopwatch busy(busySeconds_);
            return hintReading(u->options.contextualStrings, &hint, &hintFrames);
        }()) {
        // The hint reading is recorded in the stats even when the dictation text is kept.
        stats.hint = hint;
        // When dictation heard nothing, the hint is accepted only if it covers at least 40 frames
        // (0.4 s); otherwise preferHintReading alone decides.
        if (preferHintReading(hintFrames, dictationFrames) &&
            (!dictation.empty() || hintFrames >= kMinHintFramesAlone)) {
            stats.hintReading = true;
            text = hint;
        }
    }
    stats.processingSeconds = busySeconds_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stats_ is shared with lastStats on other threads, so it is replaced under mutex_.
        stats_ = stats;
    }
    // Final result: deliver marks the utterance finished, unless it was cancelled meanwhile.
    postUpdate(queue_, u, RecognitionUpdate{true, text, true, {}});
}

}  // namespace padlark::voice
