// Keymaps for typing text that the user's keymap may lack: each character gets a key of its
// own in a keymap made up for the moment, so any Unicode text can be typed by key presses.
#pragma once

#include <cstdint>
#include <string>

namespace padlark::platform::wayland {

// The most characters one made-up keymap holds; longer texts are typed in chunks.
inline constexpr int kTypingKeys = 128;

// The evdev code of the i-th key (0-based) of a typing keymap.
inline int typing_key_code(int index) { return index + 1; }

// The text of an XKB keymap whose i-th key types keysyms[i] (one level, no modifiers).
// Its names carry the mark WaylandClient::kTypingKeymapMark.
std::string typing_keymap(const std::uint32_t* keysyms, int count);

// Splits text into the chunks typed with one keymap each: fills keysyms with the distinct
// symbols of the chunk (at most kTypingKeys) and keys with the index into them of each
// character in order (at most key_cap). Returns how many bytes of utf8 the chunk used; 0 at the
// end. Malformed bytes and control characters other than line breaks and tabs are skipped.
std::size_t next_typing_chunk(const char* utf8, std::size_t length, std::uint32_t* keysyms, int* symbol_count,
                              std::uint8_t* keys, int key_cap, int* key_count);

}  // namespace padlark::platform::wayland
