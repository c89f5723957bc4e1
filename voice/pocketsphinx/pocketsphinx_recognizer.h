// The embedded speech recogniser: pocketsphinx with an installed model, decoding on a thread of
// its own while audio arrives and handing results to the main thread.
//
// Each utterance is decoded twice while it arrives, by two decoders sharing the acoustic model
// files: as free dictation with the model's language model (which also gives the partial
// results), and, when the request asks for the command language or carries contextual strings,
// against a command grammar with a garbage branch (see pocketsphinx_grammar.h). The grammar's
// reading is taken when it heard a command that covers the speech and explains its sounds about
// as well as dictation does (see pocketsphinx_hints.h), so
// spoken commands come out as the exact phrases the command parser knows; a command after
// dictated words keeps the words.
//
// Loading a model takes a moment; it happens on the recogniser's thread at the first utterance
// (or at warmUp) and the decoder is kept for later ones until releaseModels.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/controller/recognizer.h"

namespace padlark::voice {

struct RecognitionStats {
    double audioSeconds = 0;       // audio in the utterance
    double processingSeconds = 0;  // processor time the decoders spent on it (both readings)
    double finalSearchSeconds = 0;  // ... of it after all audio had been searched (final search,
                                    // choice): the wait after the tail when the decoder keeps up
    bool hintReading = false;      // the grammar's reading was chosen
    std::string dictation;         // the dictation reading, as decoded
    std::string hint;              // the grammar's reading ("" when there was none)
    double commandFit = 0;         // see commandFit in pocketsphinx_hints.h (0 without a command)
    bool dictationAgrees = false;  // see dictationAgrees in pocketsphinx_hints.h
    double worstWordFit = 0;       // see worstWordFit in pocketsphinx_hints.h
    double commandMargin = 0;      // see AcousticFit in pocketsphinx_hints.h
    std::string unsure;            // a command heard but not sure of (not run)
    std::vector<double> normalisation;  // the cepstral mean the utterance started from
    bool speakerAdapted = false;   // heard with the user's speaker transform
};

class PocketsphinxSpeechService final : public SpeechService {
public:
    // queue: where results are posted (its post must be callable from any thread).
    explicit PocketsphinxSpeechService(platform::MainQueue& queue,
                                       std::string modelRoot = kPocketsphinxModelRoot);
    ~PocketsphinxSpeechService() override;

    // Authorised when a model is installed; restricted when none is (nothing the user can allow).
    SpeechAuth authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuth)> answer) override;
    // Nothing when the locale has no usable model.
    std::unique_ptr<SpeechRecognizer> create(const std::string& locale) override;

    // Starts loading the locale's model now, so the first utterance does not wait for it.
    void warmUp(const std::string& locale);
    // Frees every loaded model that is not decoding; false when one was busy (and kept).
    bool releaseModels();
    // Whether some model is in memory now.
    bool anyModelLoaded() const;
    // Where the voice normalisation (the cepstral mean of the user's voice and microphone) is
    // kept between launches, so the first utterance after a start is heard as well as later
    // ones. Takes effect for models loaded afterwards. "" (the default): not kept.
    void setNormalisationFile(std::string path);
    // The user's speaker transform was trained or reset (see speaker_training.h): models in
    // memory are loaded again, so the next utterance is heard with it (or without).
    void speakerTrainingChanged();
    // Figures of the last finished utterance.
    RecognitionStats lastStats() const;

    class Engine;

private:
    std::shared_ptr<Engine> engineFor(const PocketsphinxModel& model);

    platform::MainQueue& queue_;
    std::string modelRoot_;
    std::string normalisationFile_;
    std::map<std::string, std::shared_ptr<Engine>> engines_;  // by model id
    std::shared_ptr<Engine> lastEngine_;
};

}  // namespace padlark::voice
