#include "platform/wayland/typing_keymap.h"

#include <cstdio>

#include <xkbcommon/xkbcommon.h>

#include "platform/linux/utf8.h"
#include "platform/wayland/wayland_client.h"

namespace padlark::platform::wayland {

std::string typing_keymap(const std::uint32_t* keysyms, int count) {
    const std::string mark = WaylandClient::kTypingKeymapMark;
    std::string text = "xkb_keymap {\nxkb_keycodes \"" + mark + "\" {\n    minimum = 8;\n    maximum = ";
    text += std::to_string(8 + (count > 0 ? count : 1)) + ";\n";
    char line[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "    <T%d> = %d;\n", i, typing_key_code(i) + 8);
        text += line;
    }
    text += "};\nxkb_types \"" + mark + "\" { include \"complete\" };\n";
    text += "xkb_compatibility \"" + mark + "\" { include \"complete\" };\n";
    text += "xkb_symbols \"" + mark + "\" {\n";
    for (int i = 0; i < count; ++i) {
        char name[64];
        if (xkb_keysym_get_name(keysyms[i], name, sizeof name) <= 0)
            std::snprintf(name, sizeof name, "0x%08x", static_cast<unsigned>(keysyms[i]));
        std::snprintf(line, sizeof line, "    key <T%d> { [ %s ] };\n", i, name);
        text += line;
    }
    text += "};\n};\n";
    return text;
}

std::size_t next_typing_chunk(const char* utf8, std::size_t length, std::uint32_t* keysyms, int* symbol_count,
                              std::uint8_t* keys, int key_cap, int* key_count) {
    *symbol_count = 0;
    *key_count = 0;
    std::size_t pos = 0;
    while (pos < length && *key_count < key_cap) {
        std::size_t next = pos;
        const std::uint32_t cp = linux_os::next_code_point(utf8, length, &next);
        const std::uint32_t sym = cp == linux_os::kBadCodePoint
                                      ? 0
                                      : static_cast<std::uint32_t>(linux_os::keysym_for_code_point(cp));
        if (!sym) {
            pos = next;
            continue;
        }
        int index = -1;
        for (int i = 0; i < *symbol_count && index < 0; ++i)
            if (keysyms[i] == sym) index = i;
        if (index < 0) {
            if (*symbol_count >= kTypingKeys) break;  // the next chunk starts here
            index = (*symbol_count)++;
            keysyms[index] = sym;
        }
        keys[(*key_count)++] = static_cast<std::uint8_t>(index);
        pos = next;
    }
    return pos;
}

}  // namespace padlark::platform::wayland
