// Inside the embedded recogniser: one utterance's shared state, and the engine that owns a
// decoder and the thread that runs it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "voice/controller/low_pass_resampler.h"
#include "voice/pocketsphinx/dictation_dictionary.h"
#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pocketsphinx/speech_frames.h"

typedef struct ps_decoder_s ps_decoder_t;

namespace padlark::voice {

// Shared by the request (which appends audio on the main thread), the task and the engine's
// thread. The fields under `mutex` cross threads; the rest belong to the main thread.
struct Utterance {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::int16_t> pending;  // 16 kHz audio not yet taken by the engine
    bool ended = false;
    bool cancelled = false;

    // Main thread only.
    RequestOptions options;
    std::shared_ptr<RecognitionListener> listener;
    bool finished = false;     // a final result or an error has been delivered
    int inputRate = 0;         // of the audio appended so far
    std::unique_ptr<LowPassResampler> resampler;  // for rates other than 16 kHz
    std::vector<float> resampled;                 // scratch for its output
};

// Hands one update to the utterance's listener on the main thread, unless the utterance already
// finished; results of a cancelled utterance are dropped.
void postUpdate(platform::MainQueue& queue, const std::shared_ptr<Utterance>& utterance,
                RecognitionUpdate update);

class PocketsphinxSpeechService::Engine {
public:
    // normalisation: file holding the cepstral mean between launches ("" for none).
    Engine(platform::MainQueue& queue, PocketsphinxModel model, std::string normalisation);
    ~Engine();

    void warmUp();
    // Frees the decoder (the model) unless an utterance is being decoded or waits; the next
    // utterance loads it again. False when it was busy.
    bool unload();
    bool loaded() const { return loaded_.load(); }
    // The speaker transform changed: decoders are loaded again before the next utterance.
    void reload();
    void submit(std::shared_ptr<Utterance> utterance);
    RecognitionStats lastStats();

private:
    void run();
    bool load();
    // Frees both decoders (engine thread; the model is loaded again when next needed).
    void freeDecoders();
    void decode(const std::shared_ptr<Utterance>& u);
    // Feeds audio to both searches as it arrives; false when the utterance was cancelled.
    bool listen(const std::shared_ptr<Utterance>& u, bool grammar);
    // Sets the command grammar of the request on the grammar decoder; false when it has none.
    bool useGrammar(const RequestOptions& options);
    // Whether the grammar decoder can pronounce a word, teaching it from the dictionary first.
    bool pronounceable(const std::string& word);
    void restoreNormalisation();
    void saveNormalisation();

    platform::MainQueue& queue_;
    PocketsphinxModel model_;
    FullDictionary wholeDictionary_;  // for grammar words the dictation dictionary leaves out
    std::string normalisationFile_;
    ps_decoder_t* ps_ = nullptr;       // dictation: the model's language model
    ps_decoder_t* grammar_ = nullptr;  // the command grammar, fed the same audio
    bool loadFailed_ = false;
    bool speakerAdapted_ = false;       // the user's speaker transform is applied
    std::string speakerTransformError_;  // the last one reported, so it is reported once
    std::string fsg_;  // the grammar now set on the grammar decoder
    double busySeconds_ = 0;  // decoder time of the utterance being decoded
    double finalSeconds_ = 0;  // ... of it in the final search and the choice

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Utterance>> jobs_;
    std::shared_ptr<Utterance> current_;  // being decoded
    bool warm_ = false;
    bool unload_ = false;
    bool reload_ = false;
    std::atomic<bool> loaded_{false};  // ps_ holds a decoder (read from any thread)
    bool stopping_ = false;
    RecognitionStats stats_;

    std::vector<std::int16_t> audio_;  // the whole utterance (engine thread)
    std::vector<std::int16_t> taken_;  // audio just taken from the utterance (engine thread)
    SpeechFrames speechFrames_;        // which frames of the utterance hold speech (engine thread)
    std::vector<float> dictationScores_;  // acoustic score per frame of each reading (engine thread)
    std::vector<float> grammarScores_;
    std::thread thread_;
};

}  // namespace padlark::voice
