#include "voice/pocketsphinx/pocketsphinx_engine.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/logmath.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "voice/pocketsphinx/dictation_dictionary.h"
#include "voice/pocketsphinx/pocketsphinx_grammar.h"
#include "voice/pocketsphinx/pocketsphinx_hints.h"
#include "voice/pocketsphinx/speaker_model_files.h"
#include "voice/pocketsphinx/speaker_training.h"
#include "voice/pocketsphinx/speaker_transform.h"
#include "voice/pocketsphinx/speech_frames.h"
#include "voice_commands/voice_parser.h"

namespace padlark::voice {

namespace {

constexpr const char* kGrammarSearch = "commands";
constexpr std::size_t kPartialEverySamples = 4000;  // a partial result at most every 0.25 s
constexpr std::size_t kReserveSamples = 16000 * 30;
// Each phone of the garbage branch costs this (natural log of its probability): the price of
// calling speech "not a command".
// A command after dictated words costs this once: spotting a command at the end of a sentence
// must beat the sentence simply going on. Both set on the evaluation set as a whole (bench/
// voice_eval), never per phrase.
constexpr double kGarbagePhoneLogProb = -4.5;
constexpr double kTailLogProb = -7.5;
// With the user's speaker transform the speech fits the command words much better, a command at
// the end of a dictated sentence included, so spotting one there costs more. Chosen on every
// third utterance of two voices after training on them (bench/voice_eval), never per phrase.
constexpr double kAdaptedTailLogProb = -11;
constexpr int kCepstra = 13;
// The grammar search reports a word's acoustic score in the search's own units, which drop the
// low 10 bits of the model's log scale; the dictation's lattice reports it in the log scale
// itself.
constexpr double kSearchScoreScale = 1 << 10;
constexpr const char* kMaxActiveHmms = "3000";
constexpr const char* kNormalisationHeader = "padlark-cepstral-mean 1";

// Adds the processor time its scope took on this thread to a total: decoder time only, not time
// spent waiting for audio nor time other processes had the processor.
class Stopwatch {
public:
    explicit Stopwatch(double& total) : total_(total), began_(now()) {}
    ~Stopwatch() { stop(); }
    void stop() {
        if (stopped_) return;
        stopped_ = true;
        total_ += now() - began_;
    }

private:
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double& total_;
    double began_;
    bool stopped_ = false;
};

// The words of the best path of the last utterance with their frames, without silences and
// fillers ("<sil>", "[NOISE]", "+SPN+") and with alternative pronunciations under their word.
std::vector<TimedWord> timedWords(ps_decoder_t* ps) {
    std::vector<TimedWord> words;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (!word || word[0] == '<' || word[0] == '[' || word[0] == '+' || word[0] == '(') continue;
        TimedWord w;
        w.word = word;
        if (const std::size_t paren = w.word.find('('); paren != std::string::npos && paren > 0) w.word.resize(paren);
        ps_seg_frames(seg, &w.first, &w.last);
        words.push_back(std::move(w));
    }
    return words;
}

// How much better, per frame of the command (natural log), the grammar's best reading scores
// than its best reading with another command (or none): the next entries of its N-best list that
// differ only in the garbage before the command or in word times say the same, and are skipped.
// kNoRival when none of the first kNbestLimit entries differs.
constexpr int kNbestLimit = 60;
double commandMargin(ps_decoder_t* ps, const std::vector<TimedWord>& heard) {
    auto command = [](std::string_view hyp) {
        std::vector<std::string_view> words;
        for (std::size_t at = 0; at < hyp.size();) {
            std::size_t end = hyp.find(' ', at);
            if (end == std::string_view::npos) end = hyp.size();
            std::string_view word = hyp.substr(at, end - at);
            at = end + 1;
            if (word.empty() || word[0] == '<' || word[0] == '[' || word[0] == '+') continue;
            if (const std::size_t paren = word.find('('); paren != std::string_view::npos && paren > 0)
                word = word.substr(0, paren);
            words.push_back(word);
        }
        std::size_t from = 0;
        for (std::size_t i = 0; i < words.size(); ++i)
            if (isGarbageWord(std::string(words[i]))) from = i + 1;
        std::string out;
        for (std::size_t i = from; i < words.size(); ++i) out += (out.empty() ? "" : " ") + std::string(words[i]);
        return out;
    };
    std::string best;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (isGarbageWord(heard[i].word)) best.clear();
        else best += (best.empty() ? "" : " ") + heard[i].word;
    }
    if (best.empty()) return 0;
    int first = -1;
    int last = -1;
    for (const TimedWord& w : heard) {
        if (isGarbageWord(w.word)) { first = -1; continue; }
        if (first < 0) first = w.first;
        last = w.last;
    }
    const int frames = std::max(1, last - first + 1);
    logmath_t* lmath = ps_get_logmath(ps);
    double margin = kNoRival;
    bool haveBest = false;
    double bestScore = 0;
    int n = 0;
    ps_nbest_t* nb = ps_nbest(ps);
    for (; nb && n < kNbestLimit; nb = ps_nbest_next(nb), ++n) {
        int32 score = 0;
        const char* hyp = ps_nbest_hyp(nb, &score);
        if (!hyp) continue;
        const double nats = logmath_log_to_ln(lmath, score) * kSearchScoreScale;
        if (!haveBest) {
            bestScore = nats;
            haveBest = true;
        }
        if (command(hyp) != best) {
            margin = (bestScore - nats) / frames;
            break;
        }
    }
    if (nb) ps_nbest_free(nb);
    return margin;
}

// The acoustic score (natural log) of each frame under the best path of the last utterance,
// each segment's score (silences and fillers too) spread evenly over its frames. `scale`: how
// many units of the model's log scale one unit of the reported score is.
void frameScores(ps_decoder_t* ps, double scale, std::vector<float>& out) {
    out.clear();
    logmath_t* lmath = ps_get_logmath(ps);
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        int first = 0;
        int last = 0;
        ps_seg_frames(seg, &first, &last);
        if (first < 0 || last < first) continue;
        int32 acoustic = 0;
        int32 language = 0;
        int32 backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        if (out.size() <= static_cast<std::size_t>(last)) out.resize(static_cast<std::size_t>(last) + 1, 0.0f);
        const double each = logmath_log_to_ln(lmath, acoustic) * scale / (last - first + 1);
        for (int f = first; f <= last; ++f) out[static_cast<std::size_t>(f)] += static_cast<float>(each);
    }
}

std::string joined(const std::vector<TimedWord>& words) {
    std::string out;
    for (const TimedWord& w : words) out += (out.empty() ? "" : " ") + w.word;
    return out;
}

// Sets a grammar in the decoder's FSG text form as the active search.
bool setFsg(ps_decoder_t* ps, const std::string& text) {
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!in) return false;
    const float lw = static_cast<float>(cmd_ln_float32_r(ps_get_config(ps), "-lw"));
    fsg_model_t* fsg = fsg_model_read(in, ps_get_logmath(ps), lw);
    std::fclose(in);
    if (!fsg) return false;
    const bool ok = ps_set_fsg(ps, kGrammarSearch, fsg) >= 0 && ps_set_search(ps, kGrammarSearch) >= 0;
    fsg_model_free(fsg);
    return ok;
}

struct Delivery {
    std::shared_ptr<Utterance> utterance;
    RecognitionUpdate update;
};

void deliver(void* ctx, std::uint64_t) {
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(ctx));
    Utterance& u = *d->utterance;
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
        u.finished = true;
    }
    u.listener->onRecognition(d->update);
}

}  // namespace

void postUpdate(platform::MainQueue& queue, const std::shared_ptr<Utterance>& utterance,
                RecognitionUpdate update) {
    auto* d = new Delivery{utterance, std::move(update)};
    queue.post(platform::Task{&deliver, d, 0});
}

PocketsphinxSpeechService::Engine::Engine(platform::MainQueue& queue, PocketsphinxModel model,
                                          std::string normalisation)
    : queue_(queue), model_(std::move(model)), wholeDictionary_(model_.dictionary),
      normalisationFile_(std::move(normalisation)) {
    audio_.reserve(kReserveSamples);
    taken_.reserve(kReserveSamples / 8);
    dictationScores_.reserve(kReserveSamples / kFrameShiftSamples);
    grammarScores_.reserve(kReserveSamples / kFrameShiftSamples);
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
    thread_.join();
    if (grammar_) ps_free(grammar_);
    if (ps_) ps_free(ps_);
}

void PocketsphinxSpeechService::Engine::warmUp() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        warm_ = true;
    }
    wake_.notify_all();
}

bool PocketsphinxSpeechService::Engine::unload() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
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

void PocketsphinxSpeechService::Engine::reload() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reload_ = true;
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
            wake_.wait(lock, [this] { return stopping_ || warm_ || unload_ || reload_ || !jobs_.empty(); });
            if (stopping_) return;
            if (std::exchange(reload_, false)) {
                // A model in memory is loaded again right away, with the new transform or without.
                if (ps_) {
                    freeDecoders();
                    warm_ = true;
                }
                loadFailed_ = false;
            }
            if (std::exchange(unload_, false) && jobs_.empty() && !warm_ && ps_) {
                // Only this thread touches the decoders.
                freeDecoders();
                continue;
            }
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            current_ = job;
            warm_ = false;
        }
        const bool ready = load();
        if (!job) continue;
        if (!ready) {
            postUpdate(queue_, job, RecognitionUpdate{false, {}, false, "the speech model could not be loaded", false, {}});
            continue;
        }
        decode(job);
        std::lock_guard<std::mutex> lock(mutex_);
        current_.reset();  // idle again: the model may be released
    }
}

void PocketsphinxSpeechService::Engine::freeDecoders() {
    ps_free(ps_);
    ps_ = nullptr;
    if (grammar_) ps_free(grammar_);
    grammar_ = nullptr;
    fsg_.clear();
    loaded_ = false;
}

bool PocketsphinxSpeechService::Engine::load() {
    if (ps_ || loadFailed_) return ps_ != nullptr;
    // Dither: digital silence (exact zeros) upsets the features. No noise removal and no silence
    // removal: both adapt to the audio as it is chunked, so the same recording would read
    // differently depending on buffer sizes.
    // Dictation searches in one pass as the audio arrives, so that after release only the last
    // frames and the lattice's best path remain: no flat second pass over the whole utterance
    // (it cost most of the wait after release and read no better with a warm mean), and at most
    // kMaxActiveHmms models alive per frame (the search's cost stays bounded on long sentences).
    // The grammar search keeps every path: its garbage loop alone keeps many models alive, and a
    // cap would prune the commands away. It scores every senone in every frame: a search's
    // scores count from the best senone it scored in that frame, and a grammar search with few
    // live paths scores few, so a path through them would look better than it is. Counted from
    // the best of all senones, its scores can be set against dictation's, whose many live models
    // come close to the best of all (see commandFit).
    auto init = [this](const char* lm, const char* dict) -> ps_decoder_t* {
        cmd_ln_t* config = lm ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acoustic.c_str(), "-lm", lm,
                                            "-dict", dict, "-dither", "yes", "-seed", "1", "-remove_noise", "no",
                                            "-remove_silence", "no", "-fwdflat", "no", "-bestpath", "yes",
                                            "-maxhmmpf", kMaxActiveHmms, "-logfn", "/dev/null", nullptr)
                              : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acoustic.c_str(), "-dict", dict,
                                            "-dither", "yes", "-seed", "1", "-remove_noise", "no",
                                            "-remove_silence", "no", "-compallsen", "yes", "-logfn", "/dev/null", nullptr);
        if (!config) return nullptr;
        ps_decoder_t* ps = ps_init(config);
        cmd_ln_free_r(config);  // the decoder keeps its own reference
        return ps;
    };
    {
        std::string error;
        const DictationDictionary dictation(model_.dictionary, model_.language, &error);
        if (dictation.path().empty())
            std::fprintf(stderr, "Padlark speech: %s; dictation loads the whole dictionary\n", error.c_str());
        ps_ = init(model_.language.c_str(),
                   dictation.path().empty() ? model_.dictionary.c_str() : dictation.path().c_str());
    }
    // The grammar decoder starts with an empty dictionary and learns the grammar's words from
    // the dictation decoder's, or from the whole dictionary for words dictation never types.
    if (ps_) grammar_ = init(nullptr, "/dev/null");
    loaded_ = ps_ && grammar_;
    if (!loaded_) {
        if (ps_) ps_free(ps_);
        ps_ = nullptr;
        loadFailed_ = true;
        std::fprintf(stderr, "Padlark speech: couldn't load the model in %s\n", model_.acoustic.c_str());
        return false;
    }
    for (const char* phone : garbagePhones())
        ps_add_word(grammar_, (std::string(kGarbagePrefix) + phone).c_str(), phone, FALSE);
    std::string error;
    const SpeakerTransformState adapted =
        applySpeakerTransform({ps_, grammar_}, speakerTransformPath(model_.id), &error);
    speakerAdapted_ = adapted == SpeakerTransformState::applied;
    if (adapted == SpeakerTransformState::failed && error != speakerTransformError_)
        std::fprintf(stderr, "Padlark speech: %s\n", error.c_str());
    speakerTransformError_ = error;
    restoreNormalisation();
    return true;
}

bool PocketsphinxSpeechService::Engine::pronounceable(const std::string& word) {
    if (char* known = ps_lookup_word(grammar_, word.c_str())) {
        ckd_free(known);
        return true;
    }
    auto pronunciation = [this](const std::string& w) {
        std::string phones;
        if (char* p = ps_lookup_word(ps_, w.c_str())) {
            phones = p;
            ckd_free(p);
        }
        return phones.empty() ? wholeDictionary_.pronunciation(w) : phones;
    };
    auto spelled = [&](const char* spoken) {
        std::string phones;
        std::stringstream words(spoken);
        for (std::string w; words >> w;) {
            const std::string p = pronunciation(w);
            if (p.empty()) return std::string();
            phones += (phones.empty() ? "" : " ") + p;
        }
        return phones;
    };
    std::string phones = pronunciation(word);
    const SpokenAs* extra = nullptr;
    for (const SpokenAs& e : extraPronunciations())
        if (word == e.word) extra = &e;
    if (phones.empty() && extra) {
        phones = spelled(extra->spoken);
        extra = nullptr;
    }
    if (phones.empty()) return false;
    if (ps_add_word(grammar_, word.c_str(), phones.c_str(), FALSE) < 0) return false;
    // A second way of saying a word the dictionary has ("z" as "zed").
    if (extra) {
        const std::string alternative = spelled(extra->spoken);
        if (!alternative.empty() && alternative != phones)
            ps_add_word(grammar_, (word + "(2)").c_str(), alternative.c_str(), FALSE);
    }
    return true;
}

bool PocketsphinxSpeechService::Engine::useGrammar(const RequestOptions& options) {
    GrammarPhrases phrases;
    phrases.builtIn = options.commandGrammar;
    for (const std::string& s : options.contextualStrings) {
        // Built-in phrases among the hints are in the command language already.
        if (options.commandGrammar) {
            const auto steps = voice_commands::parseVoice(s, {}, true);
            if (steps.size() == 1 && steps[0].kind != voice_commands::VoiceStep::Kind::text) continue;
        }
        phrases.custom.push_back({{}, s, {}});
    }
    if (!phrases.builtIn && phrases.custom.empty()) return false;
    const std::string fsg =
        commandFsg(phrases, [this](const std::string& w) { return pronounceable(w); }, kGarbagePhoneLogProb,
                   speakerAdapted_ ? kAdaptedTailLogProb : kTailLogProb);
    if (fsg.empty()) return false;
    if (fsg != fsg_) {
        if (!setFsg(grammar_, fsg)) {
            fsg_.clear();
            std::fprintf(stderr, "Padlark speech: couldn't set the command grammar\n");
            return false;
        }
        fsg_ = fsg;
    }
    return true;
}

void PocketsphinxSpeechService::Engine::restoreNormalisation() {
    if (normalisationFile_.empty()) return;
    std::ifstream in(normalisationFile_);
    if (!in) return;  // none saved yet
    std::string header;
    std::getline(in, header);
    std::vector<mfcc_t> mean;
    for (double v; mean.size() < kCepstra && in >> v;) {
        if (!std::isfinite(v) || std::fabs(v) > 1000) break;
        mean.push_back(static_cast<mfcc_t>(v));
    }
    if (header != kNormalisationHeader || mean.size() != kCepstra) {
        std::fprintf(stderr, "Padlark speech: ignoring the unreadable voice normalisation in %s\n",
                     normalisationFile_.c_str());
        return;
    }
    for (ps_decoder_t* ps : {ps_, grammar_}) {
        feat_t* feat = ps_get_feat(ps);
        if (feat && feat->cmn_struct && feat->cmn_struct->veclen == kCepstra) cmn_live_set(feat->cmn_struct, mean.data());
    }
}

void PocketsphinxSpeechService::Engine::saveNormalisation() {
    feat_t* feat = ps_get_feat(ps_);
    if (!feat || !feat->cmn_struct || feat->cmn_struct->veclen != kCepstra) return;
    std::vector<mfcc_t> mean(kCepstra);
    cmn_live_get(feat->cmn_struct, mean.data());
    // The grammar decoder heard the same audio; keep both on the same mean.
    if (feat_t* other = ps_get_feat(grammar_); other && other->cmn_struct) cmn_live_set(other->cmn_struct, mean.data());
    if (normalisationFile_.empty()) return;
    std::ostringstream text;
    text << kNormalisationHeader << "\n";
    for (const mfcc_t v : mean) text << v << " ";
    text << "\n";
    // The normalisation describes the user's voice: written privately and whole, or not at all.
    std::string ignored;
    writeFileAtomically(normalisationFile_, text.str(), &ignored);
}

bool PocketsphinxSpeechService::Engine::listen(const std::shared_ptr<Utterance>& u, bool grammar) {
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
            if (grammar) ps_process_raw(grammar_, taken_.data(), taken_.size(), FALSE, FALSE);
            sinceReport += taken_.size();
            taken_.clear();
        }
        if (ended) return true;
        if (u->options.partialResults && sinceReport >= kPartialEverySamples) {
            sinceReport = 0;
            const char* hyp = ps_get_hyp(ps_, nullptr);
            const std::string text = formatDictation(hyp ? hyp : "", false);
            if (text != lastPartial) {
                lastPartial = text;
                postUpdate(queue_, u, RecognitionUpdate{true, text, false, {}, false, {}});
            }
        }
    }
}

void PocketsphinxSpeechService::Engine::decode(const std::shared_ptr<Utterance>& u) {
    audio_.clear();
    busySeconds_ = 0;
    finalSeconds_ = 0;
    const bool grammar = [&] {
        const Stopwatch busy(busySeconds_);
        return useGrammar(u->options);
    }();
    std::vector<double> startMean;
    if (feat_t* feat = ps_get_feat(ps_); feat && feat->cmn_struct) {
        std::vector<mfcc_t> mean(static_cast<std::size_t>(feat->cmn_struct->veclen));
        cmn_live_get(feat->cmn_struct, mean.data());
        startMean.assign(mean.begin(), mean.end());
    }
    // A new stream per utterance: word times count from its start in both decoders (the
    // grammar decoder skips utterances without commands), so they line up with each other and
    // with the utterance's audio. The cepstral mean is kept across streams.
    for (ps_decoder_t* ps : {ps_, grammar ? grammar_ : nullptr}) {
        if (!ps) continue;
        ps_start_stream(ps);
        ps_start_utt(ps);
    }
    const bool complete = listen(u, grammar);
    // The work that is left whatever the load once the audio has been heard: the final search
    // and the choice between the readings.
    Stopwatch last(finalSeconds_);
    {
        const Stopwatch busy(busySeconds_);
        ps_end_utt(ps_);
        if (grammar) ps_end_utt(grammar_);
    }
    if (!complete) return;  // cancelled: the task already reported it
    saveNormalisation();

    const std::vector<TimedWord> dictation = timedWords(ps_);
    const std::vector<TimedWord> heard = grammar ? timedWords(grammar_) : std::vector<TimedWord>{};

    RecognitionStats stats;
    stats.audioSeconds = static_cast<double>(audio_.size()) / 16000.0;
    stats.dictation = joined(dictation);
    stats.hint = joined(heard);
    stats.normalisation = std::move(startMean);
    stats.speakerAdapted = speakerAdapted_;
    speechFrames_.mark(audio_.data(), audio_.size());
    frameScores(ps_, 1.0, dictationScores_);
    grammarScores_.clear();
    if (grammar) frameScores(grammar_, kSearchScoreScale, grammarScores_);
    // The N-best search is decoder work too: counted in the utterance's processor time.
    const double margin = [&] {
        const Stopwatch busy(busySeconds_);
        return grammar ? commandMargin(grammar_, heard) : kNoRival;
    }();
    const AcousticFit fit{dictationScores_, grammarScores_, margin};
    stats.commandMargin = margin;
    stats.commandFit = commandFit(heard, fit);
    stats.dictationAgrees = dictationAgrees(dictation, heard);
    stats.worstWordFit = worstWordFit(heard, fit);
    const std::string text = chooseTranscript(dictation, heard, u->options.addsPunctuation, &stats.hintReading,
                                              speechFrames_.loud(), fit, &stats.unsure);
    last.stop();
    stats.processingSeconds = busySeconds_;
    stats.finalSearchSeconds = finalSeconds_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stats_ = stats;
    }
    RecognitionUpdate result{true, text, true, {}, false, {}};
    // With the grammar listening, a command it did not take is no command: dictation that
    // happens to sound like one is typed.
    result.wordsOnly = grammar && !stats.hintReading;
    result.unsure = stats.unsure;
    postUpdate(queue_, u, std::move(result));
}

}  // namespace padlark::voice
