// Profiles: the built-in defaults, the field table and the actions, each read once.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/engine_state.h"

namespace padlark::engine {

// Zone names by index, in the zone order reported through padlark_on_tap.
const char* const zname[kZoneCount] = {"center", "up", "down", "left", "right"};
// The first seven names follow the button numbers reported through padlark_on_button.
const char* const btnname[kButtonCount] = {"click", "menu", "playpause", "volup", "voldown", "siri", "press",
                                           "home",  "power", "mute",      "up",    "down",    "left", "right"};
// Keys for each rule slot in slot order: the five bare zone names, then button and swipe keys.
const char* const rule_slot_key[kRuleSlotCount] = {
    "center",       "up",           "down",           "left",         "right",
    "button_click", "button_menu",  "button_playpause", "button_volup", "button_voldown",
    "button_siri",  "button_menu_double", "swipe_left", "swipe_right",
    "button_home",  "button_power", "button_mute", "button_up", "button_down", "button_left", "button_right",
};

// Interns an action by its text: equal texts get the same pointer, so equal actions can be
// compared by address. Entries are never removed.
Action intern(const char* text, std::size_t length) {
    // Node-based map: element addresses stay put as it grows, so handed-out pointers (and each
    // action's pointers into its own text) stay valid.
    static std::unordered_map<std::string, typed_action> pool;
    // try_emplace builds an entry only for a new text, and fresh says whether it still needs
    // parsing, so each distinct text is parsed once.
    auto [it, fresh] = pool.try_emplace(std::string(text, length));
    if (fresh) parse_action(it->first.c_str(), &it->second);
    return &it->second;
}

namespace {
Action lit(const char* s) { return intern(s, std::strlen(s)); }
}  // namespace

void profile_defaults(profile& p, std::int32_t pid) {
    // Zero bytes first: every field not set below, such as square_center, circle_scroll,
    // edge_scroll, double_tap, pointer_move, press_click, min_touch_size and the zone and swipe
    // actions, starts as zero.
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.pid = pid;
    p.tap_max_ms = 220;
    p.tap_max_move = 0.06;
    p.center_radius = 0.25;
    p.settle_ms = 90;
    p.circle_start_deg = 5;
    p.circle_step_deg = 30;
    p.circle_min_radius = 0.36;
    p.circle_speed = 6;
    p.scroll_lines = 3;
    p.clockwise_scrolls_down = 1;
    p.hold_pointer = 1;
    p.edge_scroll_x = 0.78;
    p.edge_scroll_speed = 1500;
    p.edge_scroll_start = 0.04;
    p.tap_lookback_ms = 80;
    p.tap_hold_ms = 150;
    p.momentum = 1;
    p.momentum_decay_ms = 325;
    p.momentum_min = 150;
    p.momentum_max = 8000;
    p.double_tap_ms = 300;
    p.swipe_min = 0.2;
    p.move_speed = 900;
    p.move_accel = 0.8;
    p.move_start = 0.015;
    p.button[kClick] = lit("tap");
    p.button[kMenu] = lit("mouse:right");
    p.button[kPlayPause] = lit("media:playpause");
    p.button[kVolUp] = lit("volume:up");
    p.button[kVolDown] = lit("volume:down");
    // Siri, the menu double press and power get the interned empty action rather than a null
    // pointer.
    p.button[kSiri] = lit("");
    p.button[kMenuDouble] = lit("");
    p.button[kHome] = lit("desktop:overview");
    p.button[kPower] = lit("");
    p.button[kMute] = lit("media:mute");
    p.button[kDpadUp] = lit("key:up");
    p.button[kDpadDown] = lit("key:down");
    p.button[kDpadLeft] = lit("key:left");
    p.button[kDpadRight] = lit("key:right");
    p.press_ratio = 1.5;
    p.menu_double_ms = 300;
}

// Finds the profile for pid by linear search; with create non-zero an unknown pid gets a new slot
// filled with defaults, until kMaxProfiles are in use, after which null comes back.
profile* profile_for(std::int32_t pid, int create) {
    for (int i = 0; i < g.nprof; ++i)
        if (g.prof[i].pid == pid) return &g.prof[i];
    if (!create || g.nprof >= kMaxProfiles) return nullptr;
    profile& p = g.prof[g.nprof++];
    profile_defaults(p, pid);
    return &p;
}

namespace {
// Table builders: each fills only the slot its type reads, with -1 as the index of fields that are
// neither zones nor buttons; B adds 100 so a button's index is told apart from a zone's.
constexpr ProfileField A(const char* key, Action profile::* m) { return {key, FieldType::Action, m, nullptr, nullptr, -1}; }
constexpr ProfileField Z(const char* key, int index) { return {key, FieldType::Action, nullptr, nullptr, nullptr, index}; }
constexpr ProfileField B(const char* key, int index) { return {key, FieldType::Action, nullptr, nullptr, nullptr, 100 + index}; }
constexpr ProfileField R(const char* key, double profile::* m) { return {key, FieldType::Real, nullptr, m, nullptr, -1}; }
constexpr ProfileField I(const char* key, std::int32_t profile::* m) { return {key, FieldType::Int, nullptr, nullptr, m, -1}; }
}  // namespace

// Record order. Zone entries index profile::zone, button entries (index 100+) profile::button.
const ProfileField profile_fields[] = {
    Z("center", kCenter), Z("up", kUp), Z("down", kDown), Z("left", kLeft), Z("right", kRight),
    R("tap_max_ms", &profile::tap_max_ms),
    R("tap_max_move", &profile::tap_max_move),
    R("center_radius", &profile::center_radius),
    R("settle_ms", &profile::settle_ms),
    I("square_center", &profile::square_center),
    I("flip_y", &profile::flip_y),
    I("circle_scroll", &profile::circle_scroll),
    R("circle_start_deg", &profile::circle_start_deg),
    R("circle_step_deg", &profile::circle_step_deg),
    R("circle_min_radius", &profile::circle_min_radius),
    R("circle_speed", &profile::circle_speed),
    I("scroll_lines", &profile::scroll_lines),
    I("clockwise_scrolls_down", &profile::clockwise_scrolls_down),
    I("hold_pointer", &profile::hold_pointer),
    I("edge_scroll", &profile::edge_scroll),
    R("edge_scroll_x", &profile::edge_scroll_x),
    R("edge_scroll_speed", &profile::edge_scroll_speed),
    R("edge_scroll_start", &profile::edge_scroll_start),
    I("edge_scroll_reverse", &profile::edge_scroll_reverse),
    R("tap_lookback_ms", &profile::tap_lookback_ms),
    R("tap_hold_ms", &profile::tap_hold_ms),
    I("momentum", &profile::momentum),
    R("momentum_decay_ms", &profile::momentum_decay_ms),
    R("momentum_min", &profile::momentum_min),
    R("momentum_max", &profile::momentum_max),
    I("double_tap", &profile::double_tap),
    R("double_tap_ms", &profile::double_tap_ms),
    R("swipe_min", &profile::swipe_min),
    A("swipe_left", &profile::swipe_left),
    A("swipe_right", &profile::swipe_right),
    I("pointer_move", &profile::pointer_move),
    R("move_speed", &profile::move_speed),
    R("move_accel", &profile::move_accel),
    R("move_start", &profile::move_start),
    R("min_touch_size", &profile::min_touch_size),
    B("button_click", kClick), B("button_menu", kMenu), B("button_playpause", kPlayPause),
    B("button_volup", kVolUp), B("button_voldown", kVolDown), B("button_siri", kSiri),
    B("button_menu_double", kMenuDouble),
    B("button_home", kHome), B("button_power", kPower), B("button_mute", kMute),
    B("button_up", kDpadUp), B("button_down", kDpadDown), B("button_left", kDpadLeft),
    B("button_right", kDpadRight),
    I("press_click", &profile::press_click),
    R("press_ratio", &profile::press_ratio),
    R("menu_double_ms", &profile::menu_double_ms),
};
// Entry count, derived from the array so any added entry is counted.
const int profile_field_count = static_cast<int>(sizeof profile_fields / sizeof profile_fields[0]);

Action* field_action(profile& p, const ProfileField& f) {
    // Non-action fields give null. Member pointers are tried first, then indices 100 and up select
    // p.button[index − 100], and the rest p.zone[index]; B("button_menu", kMenu) lands on
    // p.button[kMenu].
    if (f.type != FieldType::Action) return nullptr;
    if (f.action) return &(p.*f.action);
    if (f.index >= 100) return &p.button[f.index - 100];
    return &p.zone[f.index];
}

}  // namespace padlark::engine
