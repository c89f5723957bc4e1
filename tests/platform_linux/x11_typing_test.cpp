// Typing Unicode text through borrowed keycodes, against a real X server.
#include "tests/platform_linux/x11_fixture.h"

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace padlark::testing {
namespace {

std::vector<KeySym> whole_keymap(Display* dpy) {
    int min_code = 0, max_code = 0, per = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    std::vector<KeySym> out(map, map + (max_code - min_code + 1) * per);
    XFree(map);
    return out;
}

// "same" or where the two keymaps first differ.
std::string keymap_difference(const std::vector<KeySym>& a, const std::vector<KeySym>& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "entry " + std::to_string(i) + ": " + std::to_string(a[i]) + " and " + std::to_string(b[i]);
    return "same";
}

class X11TypingTest : public X11Test {
protected:
    // Types the text and waits until the window has seen as many key presses as it has
    // characters; returns what the window read.
    std::string type_and_read(const char* utf8, std::size_t characters) {
        desktop_->type_text(utf8);
        receiver_->wait_for([&](const auto& ev) {
            std::size_t n = 0;
            for (const Received& r : ev) n += r.type == KeyRelease;
            return n >= characters;
        });
        return receiver_->typed_text();
    }

    // Runs the loop until the borrowed keycodes are given back, at most timeout_ms.
    bool wait_for_restore(int timeout_ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (desktop_->binder().bound_count() > 0 && std::chrono::steady_clock::now() < end) loop_.run_once(20);
        return desktop_->binder().bound_count() == 0;
    }
};

TEST_F(X11TypingTest, UnicodeTextArrivesAndTheKeymapIsRestored) {
    const std::vector<KeySym> before = whole_keymap(receiver_->display());
    ASSERT_GT(desktop_->binder().spare_count(), 0);

    EXPECT_EQ(type_and_read("héllo wörld ✓", 13), "héllo wörld ✓");
    EXPECT_GT(desktop_->binder().bound_count(), 0) << "the bindings stay while typing may go on";

    ASSERT_TRUE(wait_for_restore());
    EXPECT_EQ(keymap_difference(whole_keymap(receiver_->display()), before), "same");
    EXPECT_EQ(x_->error_count(), 0u);
}

TEST_F(X11TypingTest, ChunksTypedBackToBackKeepTheirOrder) {
    // The voice controller hands text over in chunks with no pause between them.
    desktop_->type_text("Grüße, ");
    desktop_->type_text("naïve café ");
    desktop_->type_text("→ 日本");
    const std::string expected = "Grüße, naïve café → 日本";
    receiver_->wait_for([&](const auto&) { return receiver_->typed_text().size() >= expected.size(); });
    EXPECT_EQ(receiver_->typed_text(), expected);
    EXPECT_TRUE(wait_for_restore());
}

TEST_F(X11TypingTest, MoreDistinctCharactersThanSpareKeycodes) {
    // Forces rebinding: every spare keycode is used and then reused for new characters, while
    // the window reads its events as they come, as a running application does.
    const int spares = desktop_->binder().spare_count();
    std::string text;
    int count = 0;
    for (char32_t cp = 0x3B1; count < spares + 12; ++cp, ++count) {  // Greek letters onward
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
    std::thread window([&] {
        receiver_->wait_for([&](const auto& ev) {
            int n = 0;
            for (const Received& r : ev) n += r.type == KeyRelease;
            return n >= count;
        }, 20000);
    });
    desktop_->type_text(text.c_str());
    window.join();
    EXPECT_EQ(receiver_->typed_text(), text);
    EXPECT_TRUE(wait_for_restore());
}

TEST_F(X11TypingTest, PlainCharactersUseTheKeyboardsOwnKeys) {
    // Lower-case letters, digits and space are on the US keyboard unshifted: nothing is bound.
    EXPECT_EQ(type_and_read("the 42 quick brown foxes", 24), "the 42 quick brown foxes");
    EXPECT_EQ(desktop_->binder().bound_count(), 0);
    receiver_->clear();
    EXPECT_EQ(type_and_read("Hi!", 3), "Hi!");  // shifted: through spare keycodes
    EXPECT_EQ(desktop_->binder().bound_count(), 2);
    EXPECT_TRUE(wait_for_restore());
}

TEST_F(X11TypingTest, LineBreaksAndTabsAreKeysAndBadBytesAreSkipped) {
    // "\xff" is no UTF-8 at all, "\xc3" is cut off before its second byte, "\x01" is a control.
    EXPECT_EQ(type_and_read("a\xff" "b\x01\tc\nd\xc3", 6), "ab\tc\nd");
    EXPECT_TRUE(wait_for_restore());
}

TEST_F(X11TypingTest, NothingToTypeBindsNothing) {
    desktop_->type_text("");
    desktop_->type_text("\x01\x02");
    desktop_->type_text(nullptr);
    EXPECT_EQ(desktop_->binder().bound_count(), 0);
    receiver_->settle(100);
    EXPECT_TRUE(receiver_->of_type(KeyPress).empty());
}

TEST_F(X11TypingTest, ClosingTheDesktopGivesTheKeycodesBack) {
    const std::vector<KeySym> before = whole_keymap(receiver_->display());
    type_and_read("ø", 1);
    desktop_.reset();  // before the idle restore could run
    EXPECT_EQ(keymap_difference(whole_keymap(receiver_->display()), before), "same");
}

}  // namespace
}  // namespace padlark::testing
