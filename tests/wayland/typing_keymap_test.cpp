// Keymaps made up for typing: chunks of distinct characters, and keymap text that XKB compiles
// into exactly those keys.
#include "platform/wayland/typing_keymap.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

namespace padlark::testing {
namespace {

using platform::wayland::kTypingKeys;
using platform::wayland::next_typing_chunk;
using platform::wayland::typing_keymap;

// The chunk keeps one symbol per distinct character and one key index per character typed. "a a
// b", newline and é give four symbols and the key list 0 0 1 2 3. The control byte and the invalid
// byte are consumed (the whole length is used) but add neither a symbol nor a key.
TEST(TypingChunks, RepeatedCharactersShareAKeyAndControlCharactersAreSkipped) {
    const std::string text = "aab\x01\xff\n\xc3\xa9";  // a a b, a control, a bad byte, newline, é
    std::uint32_t syms[kTypingKeys];
    std::uint8_t keys[64];
    int nsyms = 0, nkeys = 0;
    EXPECT_EQ(next_typing_chunk(text.data(), text.size(), syms, &nsyms, keys, 64, &nkeys), text.size());
    ASSERT_EQ(nsyms, 4);
    EXPECT_EQ(syms[0], XKB_KEY_a);
    EXPECT_EQ(syms[1], XKB_KEY_b);
    EXPECT_EQ(syms[2], XKB_KEY_Return);
    EXPECT_EQ(syms[3], XKB_KEY_eacute);
    ASSERT_EQ(nkeys, 5);
    const int expected[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(keys[i], expected[i]) << i;
}

TEST(TypingChunks, AChunkEndsBeforeTheFirstCharacterThatWouldNotFit) {
    std::string text;
    // Each code point at or above 0x800 is encoded as three UTF-8 bytes, so kTypingKeys + 2
    // distinct characters are built. The first chunk takes exactly 3 * kTypingKeys bytes, and the
    // second gets the last two characters, 6 bytes.
    for (unsigned cp = 0x4E00; cp < 0x4E00 + kTypingKeys + 2; ++cp) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
    std::uint32_t syms[kTypingKeys];
    std::uint8_t keys[256];
    int nsyms = 0, nkeys = 0;
    const std::size_t used = next_typing_chunk(text.data(), text.size(), syms, &nsyms, keys, 256, &nkeys);
    EXPECT_EQ(used, static_cast<std::size_t>(3 * kTypingKeys));
    EXPECT_EQ(nsyms, kTypingKeys);
    const std::size_t rest = next_typing_chunk(text.data() + used, text.size() - used, syms, &nsyms, keys, 256, &nkeys);
    EXPECT_EQ(rest, 6u);
    EXPECT_EQ(nsyms, 2);
    // The key list has a cap of its own.
    next_typing_chunk("aaaa", 4, syms, &nsyms, keys, 3, &nkeys);
    EXPECT_EQ(nkeys, 3);
}

TEST(TypingKeymap, CompilesToOneKeyPerSymbol) {
    const std::uint32_t syms[] = {XKB_KEY_a, XKB_KEY_space, 0x1002713 /* ✓ */, XKB_KEY_odiaeresis, XKB_KEY_Return};
    const int n = sizeof syms / sizeof syms[0];
    const std::string text = typing_keymap(syms, n);
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_NE(ctx, nullptr);
    xkb_keymap* keymap = xkb_keymap_new_from_string(ctx, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr) << text;
    xkb_state* state = xkb_state_new(keymap);
    for (int i = 0; i < n; ++i) {
        // XKB keycodes are evdev codes plus 8, so each typing key's code is shifted before the
        // lookup, matching symbol i to the key at index i.
        const auto kc = static_cast<xkb_keycode_t>(platform::wayland::typing_key_code(i) + 8);
        EXPECT_EQ(xkb_state_key_get_one_sym(state, kc), syms[i]) << i;
    }
    char utf8[8];
    // The third symbol must also produce its UTF-8 text, not just the keysym, because typed output
    // reaches windows as text.
    xkb_state_key_get_utf8(state, static_cast<xkb_keycode_t>(platform::wayland::typing_key_code(2) + 8), utf8, sizeof utf8);
    EXPECT_STREQ(utf8, "\xe2\x9c\x93");
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(ctx);
}

}  // namespace
}  // namespace padlark::testing
