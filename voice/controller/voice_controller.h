// Voice typing: while a remote's voice button is held, audio (the remote's own microphone
// through the helper, or the computer's microphone) goes to speech recognition and the live
// transcript to the indicator; on release, after a short tail, the final transcript is parsed
// into steps that type text, run actions or delete what was typed last.
//
// One controller per application (shared()), confined to the main thread. Its delays (release
// tail, completion safety net) run on the platform's main queue, so tests drive them with the
// simulated clock.
//
//   idle --start--> listening --release--> finishing --final result / error / 3.5 s--> idle
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "voice/controller/indicator.h"
#include "voice/controller/microphone.h"
#include "voice/controller/recognizer.h"
#include "voice/controller/voice_controller_audio.h"
#include "voice/controller/voice_remote_settings.h"
#include "voice/stream/voice_stream_reader.h"

class QSettings;

namespace padlark::voice_commands {
class CommandStore;
}

namespace padlark::voice {

class HelperService;

inline constexpr double kTailRemoteMs = 500;
inline constexpr double kTailMacMs = 300;
inline constexpr double kFinishSafetyMs = 3500;
inline constexpr double kHideEmptyS = 0.2;
inline constexpr double kHideAfterTypingS = 0.6;

// Everything the controller talks to. Tests hand in fakes; shared() uses the real backends.
// speech, microphone and helper are required; the rest have the defaults given.
struct VoiceControllerServices {
    SpeechService* speech = nullptr;
    Microphone* microphone = nullptr;
    HelperService* helper = nullptr;
    VoiceIndicator* indicator = nullptr;  // null: shows nothing
    voice_commands::CommandStore* commands = nullptr;  // null: CommandStore::shared()
    platform::MainQueue* queue = nullptr;  // null: the platform's main queue
    // Whether our login session is in front; null: the platform's (none there: always).
    platform::SessionActivity* session = nullptr;
    // Opens the user's preferences (per-remote voice settings). Null: the application's.
    std::function<std::unique_ptr<QSettings>()> preferences;
    // The application's connected remotes, for re-routing after a settings change or a helper
    // retry. Null: the list last given to remotesChanged.
    std::function<std::vector<int>()> connectedRemotes;
    // The engine's exports (replaceable for tests).
    int (*unlockVoice)(int pid) = nullptr;       // null: padlark_engine_unlock_voice
    void (*runAction)(const char* action) = nullptr;  // null: padlark_engine_run_action
    std::string socketPath = kVoiceSocketPath;
    std::FILE* debugOut = nullptr;  // the per-utterance debug line; null: standard error
};

class VoiceController final : public QObject,
                              public VoiceStreamOwner,
                              public MicrophoneSink,
                              public HandoffConsumer {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    enum class Phase { idle, listening, finishing };
    Q_ENUM(Phase)

    // The application's controller with the real backends, created on first use (main thread,
    // after the platform is installed).
    static VoiceController& shared();

    explicit VoiceController(VoiceControllerServices services, QObject* parent = nullptr);
    ~VoiceController() override;

    // ---- sessions ----
    void button(int pid, bool down);
    void start(int pid);
    void release();
    void complete();
    bool startMic();
    // Asks for the microphone, or opens the sound settings when it was refused. False when the
    // settings were needed and could not be opened, so the caller can say so on screen.
    bool requestMic();
    void requestSpeech();
    void refreshAuth();
    // The first missing prerequisite for a remote, or nothing.
    std::optional<std::string> setupProblem(int pid);
    void typeText(const std::string& utf8);
    bool usesRemoteMic() const { return activeSettings_.usesRemoteMic(); }
    // Audio for the running session (helper or microphone); ignored while idle.
    void feed(PcmView buffer, float level);

    // ---- per-remote settings and routing ----
    VoiceRemoteSettings settingsFor(int pid) const { return voice::settingsFor(perRemote_, pid); }
    void update(int pid, const std::function<void(VoiceRemoteSettings&)>& change);
    bool savePerRemote();
    void remotesChanged(const std::vector<int>& connected);
    static bool remoteMicPossible(int pid) { return voice::remoteMicPossible(pid); }

    // ---- observable state ----
    Phase phase() const { return phase_; }
    QString text() const { return QString::fromStdString(text_); }
    const std::string& textUtf8() const { return text_; }
    const std::array<float, kLevelCount>& levels() const { return levels_.values(); }
    QString lastResult() const { return QString::fromStdString(lastResult_); }
    bool connected() const { return reader_->connected(); }
    SpeechAuth speechAuth() const { return speechAuth_; }
    MicAuth micAuth() const { return micAuth_; }
    const PerRemoteVoiceSettings& perRemote() const { return perRemote_; }

    // ---- other state, for the views and tests ----
    const VoiceRemoteSettings& activeSettings() const { return activeSettings_; }
    bool micRunning() const { return micRunning_; }
    const std::string& lastTyped() const { return lastTyped_; }
    const std::set<int>& unlocked() const { return unlocked_; }
    int sock() const { return reader_->sock(); }
    bool hasRequest() const { return request_ != nullptr; }
    bool hasTask() const { return task_ != nullptr; }
    bool completionPending() const { return finishWork_ != 0; }
    // Helper audio lost because the main thread fell too far behind.
    long droppedHelperAudio() const { return handoff_->dropped(); }

    void setIndicator(VoiceIndicator* indicator);

signals:
    void phaseChanged();
    void textChanged();
    void levelsChanged();
    void lastResultChanged();
    void connectedChanged();
    void speechAuthChanged();
    void micAuthChanged();
    void perRemoteChanged();

private:
    // VoiceStreamOwner (helper stream)
    void on_voice_audio(const float* pcm, int frames, float level) override;
    void on_voice_connected(bool connected) override;
    void on_voice_retry() override;
    // Recognition results (through forwarder_)
    void onRecognition(const RecognitionUpdate& update);
    // MicrophoneSink
    void onMicrophoneAudio(PcmView buffer, float level) override;
    // HandoffConsumer (helper audio reaching the main thread)
    void onHandoffAudio(PcmView buffer, float level) override;

    static void onTail(void* self, std::uint64_t);
    static void onSessionChange(void* self, std::uint64_t);
    bool sessionInFront() const { return session_ == nullptr || session_->active(); }
    // Ends a listening or finishing session without typing what was heard.
    void abandon();
    static void onFinishWork(void* self, std::uint64_t);
    void stopMic();
    void setPhase(Phase phase);
    void setText(std::string text);
    void setSpeechAuth(SpeechAuth status);
    void setMicAuth(MicAuth status);
    void show(const std::optional<std::string>& message, const char* icon);
    void hide(double delaySeconds);
    std::vector<int> currentConnected() const;
    // wordsOnly: the recogniser found no command it is sure of; the text is typed as words.
    void runSteps(const std::string& heard, bool wordsOnly);

    // What recognition tasks and access answers call back into. Tasks and queued answers may
    // outlive the controller; once it is gone the forwarder drops what still arrives.
    struct Forwarder;
    std::shared_ptr<Forwarder> forwarder_;

    VoiceControllerServices services_;
    platform::MainQueue& queue_;
    platform::SessionActivity* session_ = nullptr;
    NoIndicator noIndicator_;

    Phase phase_ = Phase::idle;
    std::string text_;
    bool wordsOnly_ = false;  // of the final result (see RecognitionUpdate)
    std::string unsure_;      // ... and the command it was not sure of
    LevelWindow levels_;
    std::string lastResult_;
    SpeechAuth speechAuth_ = SpeechAuth::notDetermined;
    MicAuth micAuth_ = MicAuth::notDetermined;
    PerRemoteVoiceSettings perRemote_;

    VoiceRemoteSettings activeSettings_;
    bool micRunning_ = false;
    std::unique_ptr<SpeechRecognizer> recognizer_;
    std::unique_ptr<RecognitionRequest> request_;
    std::unique_ptr<RecognitionTask> task_;
    platform::TimerId finishWork_ = 0;
    platform::TimerId tail_ = 0;
    std::string lastTyped_;
    std::set<int> unlocked_;
    std::vector<int> lastConnected_;

    std::unique_ptr<AudioHandoff> handoff_;
    std::unique_ptr<VoiceStreamReader> reader_;
};

}  // namespace padlark::voice
