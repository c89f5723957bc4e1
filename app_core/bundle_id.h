// The application's identifier: its name on the session bus, its desktop entry and autostart
// file names, and the id it is left out by where running applications are offered.
#pragma once

namespace padlark::app {

inline constexpr auto kBundleId = "quillmere.padlark";

}  // namespace padlark::app
