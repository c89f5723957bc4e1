// What the settings pages run on in the application: the shared voice controller, command
// store, settings store and state, and the voice helper's systemd unit. The pages only take
// them; making them is the application's job.
#pragma once

#include "settings_window/voice_page.h"

namespace padlark::app {

// Makes the Voice page on the application's shared objects.
padlark::ui::VoicePageFactory sharedVoicePage();

}  // namespace padlark::app
