// The remote's buttons, as every part of Padlark names them: the device decoders turn what a
// remote sends into these, the engine binds actions to them, the model table says which bits
// of a vendor report carry which.
#pragma once

#include <cstdint>
#include <string_view>

namespace padlark::platform {

enum class RemoteButton : std::uint8_t {
    Click, Menu, PlayPause, VolumeUp, VolumeDown, Siri, Home, Power, Mute, Up, Down, Left, Right,
};
inline constexpr int kRemoteButtons = 13;

// The button's name in the model table ("click", "menu", "playpause", "volup", ...), and back.
std::string_view button_name(RemoteButton button);
bool button_from_name(std::string_view name, RemoteButton* out);

}  // namespace padlark::platform
