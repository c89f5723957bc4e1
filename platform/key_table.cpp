/*
 * Maps the program's virtual key codes to four-letter key names, evdev key codes and X keysyms,
 * and turns modifier flags into the program's modifier bits. Lookup by code is a binary search
 * over a table kept sorted by a compile-time check. Lookup by name scans a short list of names
 * that point back to codes. Small helpers tell modifier keys apart and give the keysym for a media
 * key type.
 */
#include "platform/key_table.h"

#include <cstring>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

namespace padlark::platform::linux_os {

namespace {

// Sorted by virtual key code. The command keys sit where Control sits, since Control is the
// primary shortcut modifier here; the Function key and the JIS-only positions without a PC
// counterpart are absent.
constexpr KeyEntry kKeys[] = {
    {0, "AC01", KEY_A, XK_a},
    {1, "AC02", KEY_S, XK_s},
    {2, "AC03", KEY_D, XK_d},
    {3, "AC04", KEY_F, XK_f},
    {4, "AC06", KEY_H, XK_h},
    {5, "AC05", KEY_G, XK_g},
    {6, "AB01", KEY_Z, XK_z},
    {7, "AB02", KEY_X, XK_x},
    {8, "AB03", KEY_C, XK_c},
    {9, "AB04", KEY_V, XK_v},
    {10, "LSGT", KEY_102ND, XK_less},
    {11, "AB05", KEY_B, XK_b},
    {12, "AD01", KEY_Q, XK_q},
    {13, "AD02", KEY_W, XK_w},
    {14, "AD03", KEY_E, XK_e},
    {15, "AD04", KEY_R, XK_r},
    {16, "AD06", KEY_Y, XK_y},
    {17, "AD05", KEY_T, XK_t},
    {18, "AE01", KEY_1, XK_1},
    {19, "AE02", KEY_2, XK_2},
    {20, "AE03", KEY_3, XK_3},
    {21, "AE04", KEY_4, XK_4},
    {22, "AE06", KEY_6, XK_6},
    {23, "AE05", KEY_5, XK_5},
    {24, "AE12", KEY_EQUAL, XK_equal},
    {25, "AE09", KEY_9, XK_9},
    {26, "AE07", KEY_7, XK_7},
    {27, "AE11", KEY_MINUS, XK_minus},
    {28, "AE08", KEY_8, XK_8},
    {29, "AE10", KEY_0, XK_0},
    {30, "AD12", KEY_RIGHTBRACE, XK_bracketright},
    {31, "AD09", KEY_O, XK_o},
    {32, "AD07", KEY_U, XK_u},
    {33, "AD11", KEY_LEFTBRACE, XK_bracketleft},
    {34, "AD08", KEY_I, XK_i},
    {35, "AD10", KEY_P, XK_p},
    {36, "RTRN", KEY_ENTER, XK_Return},
    {37, "AC09", KEY_L, XK_l},
    {38, "AC07", KEY_J, XK_j},
    {39, "AC11", KEY_APOSTROPHE, XK_apostrophe},
    {40, "AC08", KEY_K, XK_k},
    {41, "AC10", KEY_SEMICOLON, XK_semicolon},
    {42, "BKSL", KEY_BACKSLASH, XK_backslash},
    {43, "AB08", KEY_COMMA, XK_comma},
    {44, "AB10", KEY_SLASH, XK_slash},
    {45, "AB06", KEY_N, XK_n},
    {46, "AB07", KEY_M, XK_m},
    {47, "AB09", KEY_DOT, XK_period},
    {48, "TAB", KEY_TAB, XK_Tab},
    {49, "SPCE", KEY_SPACE, XK_space},
    {50, "TLDE", KEY_GRAVE, XK_grave},
    {51, "BKSP", KEY_BACKSPACE, XK_BackSpace},
    {53, "ESC", KEY_ESC, XK_Escape},
    {54, "RCTL", KEY_RIGHTCTRL, XK_Control_R},  // right command
    {55, "LCTL", KEY_LEFTCTRL, XK_Control_L},   // command
    {56, "LFSH", KEY_LEFTSHIFT, XK_Shift_L},
    {57, "CAPS", KEY_CAPSLOCK, XK_Caps_Lock},
    {58, "LALT", KEY_LEFTALT, XK_Alt_L},
    {59, "LCTL", KEY_LEFTCTRL, XK_Control_L},
    {60, "RTSH", KEY_RIGHTSHIFT, XK_Shift_R},
    {61, "RALT", KEY_RIGHTALT, XK_Alt_R},
    {62, "RCTL", KEY_RIGHTCTRL, XK_Control_R},
    {64, "FK17", KEY_F17, XK_F17, true},
    {65, "KPDL", KEY_KPDOT, XK_KP_Decimal},
    {67, "KPMU", KEY_KPASTERISK, XK_KP_Multiply},
    {69, "KPAD", KEY_KPPLUS, XK_KP_Add},
    {71, "NMLK", KEY_NUMLOCK, XK_Num_Lock},  // keypad Clear sits where Num Lock does
    {72, "VOL+", KEY_VOLUMEUP, XF86XK_AudioRaiseVolume},
    {73, "VOL-", KEY_VOLUMEDOWN, XF86XK_AudioLowerVolume},
    {74, "MUTE", KEY_MUTE, XF86XK_AudioMute},
    {75, "KPDV", KEY_KPSLASH, XK_KP_Divide},
    {76, "KPEN", KEY_KPENTER, XK_KP_Enter},
    {78, "KPSU", KEY_KPMINUS, XK_KP_Subtract},
    {79, "FK18", KEY_F18, XK_F18, true},
    {80, "FK19", KEY_F19, XK_F19, true},
    {81, "KPEQ", KEY_KPEQUAL, XK_KP_Equal},
    {82, "KP0", KEY_KP0, XK_KP_0},
    {83, "KP1", KEY_KP1, XK_KP_1},
    {84, "KP2", KEY_KP2, XK_KP_2},
    {85, "KP3", KEY_KP3, XK_KP_3},
    {86, "KP4", KEY_KP4, XK_KP_4},
    {87, "KP5", KEY_KP5, XK_KP_5},
    {88, "KP6", KEY_KP6, XK_KP_6},
    {89, "KP7", KEY_KP7, XK_KP_7},
    {90, "FK20", KEY_F20, XK_F20, true},
    {91, "KP8", KEY_KP8, XK_KP_8},
    {92, "KP9", KEY_KP9, XK_KP_9},
    {93, "AE13", KEY_YEN, XK_yen},
    {94, "AB11", KEY_RO, XK_backslash},
    {95, "JPCM", KEY_KPJPCOMMA, XK_KP_Separator},
    {96, "FK05", KEY_F5, XK_F5},
    {97, "FK06", KEY_F6, XK_F6},
    {98, "FK07", KEY_F7, XK_F7},
    {99, "FK03", KEY_F3, XK_F3},
    {100, "FK08", KEY_F8, XK_F8},
    {101, "FK09", KEY_F9, XK_F9},
    {102, "HJCV", KEY_HANJA, XK_Hangul_Hanja},  // Eisu: the second language key
    {103, "FK11", KEY_F11, XK_F11},
    {104, "HNGL", KEY_HANGEUL, XK_Hangul},  // Kana: the first language key
    {105, "FK13", KEY_F13, XK_F13, true},
    {106, "FK16", KEY_F16, XK_F16, true},
    {107, "FK14", KEY_F14, XK_F14, true},
    {109, "FK10", KEY_F10, XK_F10},
    {110, "COMP", KEY_COMPOSE, XK_Menu},
    {111, "FK12", KEY_F12, XK_F12},
    {113, "FK15", KEY_F15, XK_F15, true},
    {114, "INS", KEY_INSERT, XK_Insert},  // Help sits where Insert does
    {115, "HOME", KEY_HOME, XK_Home},
    {116, "PGUP", KEY_PAGEUP, XK_Prior},
    {117, "DELE", KEY_DELETE, XK_Delete},
    {118, "FK04", KEY_F4, XK_F4},
    {119, "END", KEY_END, XK_End},
    {120, "FK02", KEY_F2, XK_F2},
    {121, "PGDN", KEY_PAGEDOWN, XK_Next},
    {122, "FK01", KEY_F1, XK_F1},
    {123, "LEFT", KEY_LEFT, XK_Left},
    {124, "RGHT", KEY_RIGHT, XK_Right},
    {125, "DOWN", KEY_DOWN, XK_Down},
    {126, "UP", KEY_UP, XK_Up},
    // Past the ANSI codes: the Super key, which opens the desktop's overview on its own.
    {127, "LWIN", KEY_LEFTMETA, XK_Super_L},
};
// Derived from the array, so adding an entry needs no other edit.
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Requires strictly increasing codes, so a duplicate code fails the build as surely as an
// out-of-order one.
constexpr bool sorted() {
    for (int i = 1; i < kKeyCount; ++i)
        if (kKeys[i - 1].virtual_key >= kKeys[i].virtual_key) return false;
    return true;
}
static_assert(sorted(), "the key table is looked up by binary search");

// Flag bits tested by modifiers_for_flags; command and control both map to the same modifier bit.
constexpr std::uint64_t kFlagCommand = 0x100000;
constexpr std::uint64_t kFlagShift = 0x20000;
constexpr std::uint64_t kFlagOption = 0x80000;
constexpr std::uint64_t kFlagControl = 0x40000;

}  // namespace

const KeyEntry* key_for_virtual(int virtual_key) {
    // Binary search over the inclusive range lo..hi: an absent code such as 52, which falls
    // between 51 and 53, narrows the range to empty and yields nullptr.
    int lo = 0, hi = kKeyCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (kKeys[mid].virtual_key == virtual_key) return &kKeys[mid];
        if (kKeys[mid].virtual_key < virtual_key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Hands out the whole static table, so the pointer stays valid for the program's life; count is
// optional.
const KeyEntry* key_table(int* count) {
    if (count) *count = kKeyCount;
    return kKeys;
}

namespace {
// Names a user can type, each pointing at a code in kKeys; several names may share a code, as
// "return" and "enter" do, and the linear search makes their order irrelevant.
constexpr KeyName kNames[] = {
    {"space", 49},  {"return", 36}, {"enter", 36},   {"escape", 53},    {"esc", 53},   {"tab", 48},
    {"delete", 51}, {"k", 40},      {"l", 37},       {"p", 35},         {"left", 123}, {"right", 124},
    {"down", 125},  {"up", 126},    {"pageup", 116}, {"pagedown", 121}, {"home", 115}, {"end", 119},
    {"f13", 105},   {"f14", 107},   {"f15", 113},    {"f16", 106},      {"f17", 64},   {"f18", 79},
    {"f19", 80},    {"f", 3},       {"m", 46},       {"j", 38},         {"n", 45},     {"c", 8},
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];
}  // namespace

const KeyName* key_names(int* count) {
    if (count) *count = kNameCount;
    return kNames;
}

// Exact, case-sensitive match, and name must not be null; -1 means unknown, a value no entry in
// kKeys uses.
int virtual_key_named(const char* name) {
    for (const KeyName& k : kNames)
        if (std::strcmp(name, k.name) == 0) return k.virtual_key;
    return -1;
}

// Flags combine bit by bit: command plus shift gives control and shift, and command with control
// still sets the one control bit.
std::uint8_t modifiers_for_flags(std::uint64_t flags) {
    std::uint8_t mods = 0;
    if (flags & (kFlagCommand | kFlagControl)) mods |= kModControl;
    if (flags & kFlagShift) mods |= kModShift;
    if (flags & kFlagOption) mods |= kModAlt;
    if (flags & kFlagSuper) mods |= kModSuper;
    return mods;
}

// Codes 54 to 62 are the table's command, control, shift and alt keys, with 57, Caps Lock,
// excluded; 127 is the Super key.
bool is_modifier_key(int virtual_key) {
    return (virtual_key >= 54 && virtual_key <= 62 && virtual_key != 57) || virtual_key == 127;
}

// Each listed type gives one keysym; any other type returns 0, X11's NoSymbol.
unsigned long media_keysym(int type) {
    switch (type) {
        case 0: return XF86XK_AudioRaiseVolume;
        case 1: return XF86XK_AudioLowerVolume;
        case 2: return XF86XK_MonBrightnessUp;
        case 3: return XF86XK_MonBrightnessDown;
        case 7: return XF86XK_AudioMute;
        case 16: return XF86XK_AudioPlay;
        case 19: return XF86XK_AudioNext;
        case 20: return XF86XK_AudioPrev;
        default: return 0;
    }
}

}  // namespace padlark::platform::linux_os
