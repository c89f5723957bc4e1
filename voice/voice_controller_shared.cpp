// The application's controller on the real backends: pocketsphinx, PulseAudio, the helper's
// systemd unit and the user's preferences.
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "voice/helper_service.h"
#include "voice/pulse_microphone.h"
#include "voice/pocketsphinx_recognizer.h"
#include "voice/voice_controller.h"
#include "voice_commands/command_store.h"

namespace padlark::voice {

VoiceController& VoiceController::shared() {
    // Never destroyed, like the other shared models: the backends' threads may still hold posted
    // work while the application exits.
    static VoiceController* controller = [] {
        platform::MainQueue& queue = *platform::current().queue;
        auto* speech = new PocketsphinxSpeechService(queue);
        // Beside the preferences file, so the first utterance after a start is heard as well as
        // the last one before it.
        const QSettings where(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillmere"),
                              QStringLiteral("padlark"));
        speech->setNormalisationFile(
            QFileInfo(where.fileName()).dir().filePath(QStringLiteral("padlark-voice-normalisation")).toStdString());
        auto* microphone = new PulseMicrophone(queue);
        auto* helper = new SystemdHelperService;
        VoiceControllerServices services;
        services.speech = speech;
        services.microphone = microphone;
        services.helper = helper;
        services.commands = &voice_commands::CommandStore::shared();
        services.queue = &queue;
        services.preferences = [] {
            return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("quillmere"), QStringLiteral("padlark"));
        };
        auto* c = new VoiceController(std::move(services));
        // Load the model before the first utterance needs it.
        for (const auto& [pid, s] : c->perRemote())
            if (s.enabled) speech->warmUp(s.locale);
        return c;
    }();
    return *controller;
}

}  // namespace padlark::voice
