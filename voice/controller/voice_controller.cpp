// The session state machine: start, release, the recognition callback and completion.
#include "voice/controller/voice_controller.h"

#include <QSettings>
#include <QtDebug>

#include <cstdlib>

#include "engine/padlark_engine.h"
#include "voice/stream/helper_service.h"
#include "voice/stream/opus_decoder.h"
#include "voice_commands/command_store.h"
#include "voice_commands/voice_words.h"

namespace padlark::voice {

namespace {

constexpr const char* kIconListening = "mic.fill";
constexpr const char* kNotInFront = "Voice input waits while another session is in front";

// The queue from the services, else the platform's current one; the controller keeps a reference
// to it, so the queue must outlive the controller.
platform::MainQueue& queueOf(const VoiceControllerServices& s) {
    return s.queue ? *s.queue : *platform::current().queue;
}

}  // namespace

// Handed to recognition tasks and permission callbacks as a shared pointer; the destructor clears
// owner, so a report or answer arriving after the controller is gone is dropped.
struct VoiceController::Forwarder final : RecognitionListener {
    explicit Forwarder(VoiceController* c) : owner(c) {}
    void onRecognition(const RecognitionUpdate& update) override {
        if (owner) owner->onRecognition(update);
    }
    VoiceController* owner;
};

VoiceController::VoiceController(VoiceControllerServices services, QObject* parent)
    : QObject(parent), forwarder_(std::make_shared<Forwarder>(this)), services_(std::move(services)),
      queue_(queueOf(services_)),
      session_(services_.session ? services_.session : platform::current().session_activity) {
    // Each service left unset gets a default: the engine's unlock and action functions, the
    // do-nothing indicator, the shared command store and per-user QSettings.
    if (!services_.unlockVoice) services_.unlockVoice = padlark_engine_unlock_voice;
    if (!services_.runAction) services_.runAction = padlark_engine_run_action;
    if (!services_.indicator) services_.indicator = &noIndicator_;
    if (!services_.commands) services_.commands = &voice_commands::CommandStore::shared();
    if (!services_.preferences) {
        services_.preferences = [] {
            return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("quillmere"), QStringLiteral("padlark"));
        };
    }
    // Both statuses are read once here; later changes come only through setMicAuth and
    // setSpeechAuth, from request answers or refreshAuth.
    if (services_.speech) speechAuth_ = services_.speech->authorizationStatus();
    if (services_.microphone) micAuth_ = services_.microphone->authorizationStatus();
    handoff_ = std::make_unique<AudioHandoff>(queue_, *this);
    // services_.helper is dereferenced without a check, so it must be set.
    reader_ = std::make_unique<VoiceStreamReader>(*services_.helper, queue_, *this, OpusDecoder::create(),
                                                  services_.socketPath);
    std::unique_ptr<QSettings> prefs = services_.preferences();
    perRemote_ = loadPerRemote(*prefs);
    // The destructor clears this hook before anything else is torn down.
    if (session_) session_->set_change_hook(platform::Task{&VoiceController::onSessionChange, this, 0});
}

VoiceController::~VoiceController() {
    // Clearing the hook and the forwarder's owner first keeps callbacks out while members go;
    // cancelling the queued timers last keeps onTail and onFinishWork from running on a destroyed
    // controller.
    if (session_) session_->set_change_hook(platform::Task{});
    forwarder_->owner = nullptr;
    task_.reset();
    stopMic();
    // The reader's worker is joined before the handoff it pushes into goes away.
    reader_.reset();
    handoff_.reset();
    if (tail_) queue_.cancel(tail_);
    if (finishWork_) queue_.cancel(finishWork_);
}

void VoiceController::setIndicator(VoiceIndicator* indicator) {
    // A null indicator puts the do-nothing one back, so show and hide never dereference null.
    services_.indicator = indicator ? indicator : &noIndicator_;
}

// ---- sessions ----

void VoiceController::button(int pid, bool down) {
    if (down) {
        start(pid);
    } else {
        release();
    }
}

void VoiceController::start(int pid) {
    const VoiceRemoteSettings s = settingsFor(pid);
    // A remote with voice turned off ignores the press with no message.
    if (!s.enabled) return;
    // Whoever is in front now is another user (or the greeter): not a word of theirs is ours.
    if (!sessionInFront()) {
        show(std::string(kNotInFront), kIconProblem);
        return;
    }

    // Everything left from an earlier press is cancelled before any check below can return, so no
    // old timer or capture runs into this press.
    if (finishWork_) {
        queue_.cancel(finishWork_);
        finishWork_ = 0;
    }
    // The previous session's tail must not end this session's audio.
    if (tail_) {
        queue_.cancel(tail_);
        tail_ = 0;
    }
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    stopMic();
    handoff_->clear();  // audio still on its way from before this press

    activeSettings_ = s;

    // A remote's own microphone needs the voice unlocked and the stream connected; the local
    // microphone needs a decided permission, otherwise the press only asks and tells the user to
    // try again.
    if (s.usesRemoteMic()) {
        services_.unlockVoice(pid);
        if (reader_->sock() == -1) reader_->connect();
    } else if (micAuth_ == MicAuth::notDetermined) {
        requestMic();
        show(std::string("Allow the microphone, then try again"), kIconProblem);
        return;
    }

    // An undecided speech permission likewise ends the press after asking.
    if (speechAuth_ == SpeechAuth::notDetermined) {
        requestSpeech();
        show(std::string("Allow Speech Recognition, then try again"), kIconProblem);
        return;
    }

    if (speechAuth_ == SpeechAuth::authorized) {
        std::unique_ptr<SpeechRecognizer> recognizer = services_.speech->create(s.locale);
        if (recognizer && recognizer->available()) {
            // Checked even with a working recogniser: a local microphone not authorised, or a
            // remote whose helper is off or not connected, stops here.
            if (std::optional<std::string> problem = setupProblem(pid)) {
                show(problem, kIconProblem);
                return;
            }
            recognizer_ = std::move(recognizer);
            std::unique_ptr<RecognitionRequest> request = recognizer_->makeRequest();
            request->options.partialResults = true;
            request->options.addsPunctuation = s.punctuation;
            // Hints are the built-in voice hints plus every non-empty custom phrase.
            if (services_.commands->enabled()) {
                std::vector<std::string> hints;
                for (std::string_view h : voice_commands::voiceHints()) hints.emplace_back(h);
                for (const auto& c : services_.commands->custom())
                    if (!c.phrase.empty()) hints.push_back(c.phrase);
                request->options.contextualStrings = std::move(hints);
                request->options.commandGrammar = true;
            }
            if (recognizer_->supportsOnDeviceRecognition()) request->options.requiresOnDevice = true;

            request_ = std::move(request);
            // Text, flags and levels are reset before the task starts, so the first partial result
            // lands on empty state.
            setText(std::string());
            wordsOnly_ = false;
            unsure_.clear();
            levels_.clear();
            emit levelsChanged();
            setPhase(Phase::listening);
            task_ = recognizer_->recognize(*request_, forwarder_);

            // A remote's audio arrives through the stream, so only the local microphone has to
            // start; if it cannot, the task and request are undone and the phase goes back to
            // idle.
            if (s.usesRemoteMic() || startMic()) {
                show(std::nullopt, kIconListening);
            } else {
                task_->cancel();
                task_.reset();
                request_.reset();
                setPhase(Phase::idle);
                show(std::string("Couldn't start the microphone"), kIconProblem);
            }
            return;
        }
    }

    // Reached when speech is denied or restricted, or no usable recogniser exists; a setup problem
    // is shown in preference to the generic message.
    std::optional<std::string> problem = setupProblem(pid);
    show(problem ? problem : std::optional<std::string>("Speech recognition is not available"), kIconProblem);
}

void VoiceController::onRecognition(const RecognitionUpdate& update) {
    // Partial results replace the text; a final one records wordsOnly and unsure, then completes.
    if (update.hasResult) {
        setText(update.text);
        if (update.final) {
            wordsOnly_ = update.wordsOnly;
            unsure_ = update.unsure;
            complete();
        }
        return;
    }
    // An error while listening changes nothing; while finishing it ends the session with what
    // was heard so far.
    if (phase_ == Phase::finishing) complete();
}

void VoiceController::release() {
    // Acts only while listening, so a second release, or one after a refused press, does nothing.
    if (phase_ != Phase::listening) return;
    setPhase(Phase::finishing);
    // Audio keeps flowing into the request for the tail delay after release, then onTail stops
    // capture and ends the audio; the safety timer completes the session if no final result
    // arrives.
    tail_ = queue_.after(usesRemoteMic() ? kTailRemoteMs : kTailMacMs,
                         platform::Task{&VoiceController::onTail, this, 0});
    finishWork_ = queue_.after(kFinishSafetyMs, platform::Task{&VoiceController::onFinishWork, this, 0});
}

void VoiceController::onTail(void* self, std::uint64_t) {
    auto* c = static_cast<VoiceController*>(self);
    // Cleared first, so later code never cancels a timer that has already fired.
    c->tail_ = 0;
    c->stopMic();
    if (c->request_) c->request_->endAudio();
}

void VoiceController::onSessionChange(void* self, std::uint64_t) {
    auto* c = static_cast<VoiceController*>(self);
    // Only a running session is abandoned, and only when this user's session has left the front.
    if (c->sessionInFront() || c->phase_ == Phase::idle) return;
    c->abandon();
    c->show(std::string(kNotInFront), kIconProblem);
}

// Unlike complete, this drops what was heard without running it; the cancelled task's later error
// finds the phase idle and is ignored.
void VoiceController::abandon() {
    if (tail_) {
        queue_.cancel(tail_);
        tail_ = 0;
    }
    if (finishWork_) {
        queue_.cancel(finishWork_);
        finishWork_ = 0;
    }
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    stopMic();
    request_.reset();
    handoff_->clear();
    setText(std::string());
    setPhase(Phase::idle);
}

void VoiceController::onFinishWork(void* self, std::uint64_t) {
    auto* c = static_cast<VoiceController*>(self);
    c->finishWork_ = 0;
    c->complete();
}

void VoiceController::complete() {
    // The idle check makes complete run once per session, even if a final result, an error and the
    // safety timer all arrive.
    if (phase_ == Phase::idle) return;
    if (finishWork_) {
        queue_.cancel(finishWork_);
        finishWork_ = 0;
    }
    // The phase goes idle before the task is cancelled, so the error the cancel posts afterwards
    // does nothing in onRecognition.
    setPhase(Phase::idle);
    stopMic();
    const std::string heard = QString::fromStdString(text_).trimmed().toStdString();
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    request_.reset();
    // A command heard without certainty runs nothing; the user sees what was heard and can say
    // it again.
    const std::optional<std::string> notSure =
        unsure_.empty() ? std::nullopt : std::optional<std::string>("Not sure: " + unsure_ + "?");
    // Nothing heard runs nothing: an unsure command is shown, otherwise the pill hides after
    // kHideEmptyS.
    if (heard.empty()) {
        if (notSure) {
            show(notSure, kIconProblem);
        } else {
            hide(kHideEmptyS);
        }
        return;
    }
    // lastResultChanged fires only when the text differs from the previous result.
    if (lastResult_ != heard) {
        lastResult_ = heard;
        emit lastResultChanged();
    }
    // wordsOnly tells runSteps whether the text may be read as commands.
    runSteps(heard, wordsOnly_);
    if (notSure) show(notSure, kIconProblem);
}

void VoiceController::feed(PcmView buffer, float level) {
    // levelsChanged is emitted only when feed reports a change.
    if (voice::feed(phase_ == Phase::idle, request_.get(), buffer, level, levels_)) emit levelsChanged();
}

void VoiceController::on_voice_audio(const float* pcm, int frames, float level) {
    // Remote audio is pushed into the handoff at kVoiceSampleRate; the handoff and microphone
    // paths both end in feed.
    handoff_->push(pcm, frames, kVoiceSampleRate, level);
}

void VoiceController::onHandoffAudio(PcmView buffer, float level) { feed(buffer, level); }

void VoiceController::onMicrophoneAudio(PcmView buffer, float level) { feed(buffer, level); }

bool VoiceController::startMic() {
    Microphone& mic = *services_.microphone;
    const CaptureFormat format = mic.inputFormat();
    // A format with no rate or channels means no input, so capture is not tried.
    if (format.sampleRate <= 0 || format.channels <= 0) return false;
    // Stopping first ends any earlier capture before a new one starts; a failed start is logged
    // and stopped again.
    mic.stop();
    std::string error;
    if (mic.start(*this, &error)) {
        micRunning_ = true;
        return true;
    }
    qWarning().noquote() << QStringLiteral("Padlark mic: ") + QString::fromStdString(error);
    mic.stop();
    return false;
}

void VoiceController::stopMic() {
    // micRunning_ is set only after a successful start, so callers can call stopMic freely.
    if (!micRunning_) return;
    services_.microphone->stop();
    micRunning_ = false;
}

bool VoiceController::requestMic() {
    // A denied or restricted microphone cannot be asked again, so the sound settings open instead;
    // the answer to a request goes through the forwarder, so a late answer is dropped.
    if (micAuth_ == MicAuth::denied || micAuth_ == MicAuth::restricted) return services_.microphone->openSettings();
    services_.microphone->requestAccess([f = forwarder_](MicAuth status) {
        if (f->owner) f->owner->setMicAuth(status);
    });
    return true;
}

void VoiceController::requestSpeech() {
    services_.speech->requestAuthorization([f = forwarder_](SpeechAuth status) {
        if (f->owner) f->owner->setSpeechAuth(status);
    });
}

void VoiceController::refreshAuth() {
    // Setters emit only when a status actually changes.
    setMicAuth(services_.microphone->authorizationStatus());
    setSpeechAuth(services_.speech->authorizationStatus());
}

// The first failing check wins: microphone then speech for a local microphone; helper, speech,
// then connection for a remote.
std::optional<std::string> VoiceController::setupProblem(int pid) {
    const VoiceRemoteSettings s = settingsFor(pid);
    const bool speechOk = speechAuth_ == SpeechAuth::authorized;
    if (!s.usesRemoteMic()) {
        if (micAuth_ != MicAuth::authorized) return std::string("Voice setup: allow the microphone");
        if (!speechOk) return std::string("Voice setup: allow Speech Recognition");
        return std::nullopt;
    }
    if (!services_.helper->enabled()) return std::string("Voice setup: allow the Padlark helper");
    if (!speechOk) return std::string("Voice setup: allow Speech Recognition");
    if (!reader_->connected()) return std::string("Voice helper isn't running");
    return std::nullopt;
}

// ---- observable state ----

void VoiceController::setPhase(Phase phase) {
    // Same value, no signal: setters below follow this rule.
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void VoiceController::setText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    emit textChanged();
}

void VoiceController::setSpeechAuth(SpeechAuth status) {
    if (speechAuth_ == status) return;
    speechAuth_ = status;
    emit speechAuthChanged();
}

void VoiceController::setMicAuth(MicAuth status) {
    if (micAuth_ == status) return;
    micAuth_ = status;
    emit micAuthChanged();
}

void VoiceController::show(const std::optional<std::string>& message, const char* icon) {
    services_.indicator->show(message, icon);
}

void VoiceController::hide(double delaySeconds) { services_.indicator->hide(delaySeconds); }

// The argument is ignored; observers read the connection state themselves.
void VoiceController::on_voice_connected(bool) { emit connectedChanged(); }

// A retry recomputes the remotes from the current connection state.
void VoiceController::on_voice_retry() { remotesChanged(currentConnected()); }

}  // namespace padlark::voice
