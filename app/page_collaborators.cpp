/*
 * Provides the factory that builds the Voice settings page on the process-wide shared voice
 * controller, state, settings store, command store and voice training, plus one systemd helper
 * registration that every page shares.
 */
#include "app/page_collaborators.h"

#include "app/speaker_trainer.h"
#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "services/helper_registration.h"
#include "voice/controller/voice_controller.h"
#include "voice_commands/command_store.h"

namespace padlark::app {

namespace {
// The system's helper registration holds no state, so one serves every page for the process.
padlark::ui::HelperRegistration& systemRegistration() {
    // A function-local static: built on the first call and reused for the rest of the process.
    static padlark::ui::SystemdHelperRegistration registration;
    return registration;
}
}  // namespace

padlark::ui::VoicePageFactory sharedVoicePage() {
    // Each call builds a new page with the given parent, always on the same shared collaborators.
    return [](QWidget* parent) {
        return new padlark::ui::VoicePage(padlark::voice::VoiceController::shared(), AppState::shared(),
                                          padlark::settings::SettingsStore::shared(),
                                          padlark::voice_commands::CommandStore::shared(), systemRegistration(),
                                          sharedVoiceTraining(), parent);
    };
}

}  // namespace padlark::app
