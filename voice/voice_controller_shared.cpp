// The application's controller on the real backends: pocketsphinx, PulseAudio, the helper's
// systemd unit and the user's preferences.
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "voice/stream/helper_service.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice/pulse/pulse_microphone.h"
#include "voice/pocketsphinx/speech_model_lifetime.h"
#include "voice/controller/voice_controller.h"
#include "voice_commands/command_store.h"

namespace padlark::voice {

namespace {
SpeechModelLifetime* g_speech = nullptr;
}  // namespace

VoiceController& VoiceController::shared() {
    // Never destroyed, like the other shared models: the backends' threads may still hold posted
    // work while the application exits.
    static VoiceController* controller = [] {
        platform::MainQueue& queue = *platform::current().queue;
        auto* recognizer = new PocketsphinxSpeechService(queue);
        // Beside the preferences file, so the first utterance after a start is heard as well as
        // the last one before it.
        const QSettings where(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillmere"),
                              QStringLiteral("padlark"));
        recognizer->setNormalisationFile(
            QFileInfo(where.fileName()).dir().filePath(QStringLiteral("padlark-voice-normalisation")).toStdString());
        // The model is loaded when voice input first needs it or a remote that uses it connects
        // (prepareSpeechFor), never at start-up, and let go after some minutes unused.
        g_speech = new SpeechModelLifetime(*recognizer, queue, *platform::current().clock);
        auto* microphone = new PulseMicrophone(queue);
        auto* helper = new SystemdHelperService;
        VoiceControllerServices services;
        services.speech = g_speech;
        services.microphone = microphone;
        services.helper = helper;
        services.commands = &voice_commands::CommandStore::shared();
        services.queue = &queue;
        services.preferences = [] {
            return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("quillmere"), QStringLiteral("padlark"));
        };
        return new VoiceController(std::move(services));
    }();
    return *controller;
}

void prepareSpeechFor(const std::vector<int>& connected) {
    static std::vector<int> previous;
    const VoiceController& controller = VoiceController::shared();
    for (const int pid : connected) {
        if (std::find(previous.begin(), previous.end(), pid) != previous.end()) continue;
        const VoiceRemoteSettings s = controller.settingsFor(pid);
        if (s.enabled && g_speech) g_speech->warmUp(s.locale);
    }
    previous = connected;
}

void speakerTrainingChanged() {
    // Before the recogniser exists there is nothing loaded: the first model it loads reads the
    // transform as it is then.
    if (g_speech) g_speech->speakerTrainingChanged();
}

}  // namespace padlark::voice
