// Whether the desktop composites windows, so a see-through window really shows what is behind
// it. Without a compositor (a bare X server, some window managers) it shows black instead.
#pragma once

namespace padlark::voice {

bool desktopComposites();

}  // namespace padlark::voice
