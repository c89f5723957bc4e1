// The engine's private state and the functions its files share. Everything here runs on the
// main thread; all tables are fixed-size and live for the life of the process.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "engine/coast_state.h"
#include "engine/deadline_table.h"
#include "engine/edge_state.h"
#include "engine/menu_state.h"
#include "engine/padlark_engine.h"
#include "engine/press_state.h"
#include "engine/repeat_state.h"
#include "engine/ring_state.h"
#include "engine/tap_state.h"
#include "engine/typed_action.h"
#include "platform/platform.h"

namespace padlark::engine {

using platform::Point;
using platform::TimerId;

inline constexpr int kMaxProfiles = 8;
inline constexpr int kMaxRules = 24;
inline constexpr int kMaxDevices = 16;
inline constexpr int kHistory = 64;
inline constexpr int kMaxProductId = 1023;

// Actions are read once per distinct text and kept for the life of the process: a reload never
// frees one that later work may still hold. nullptr means "absent".
using Action = const typed_action*;
// The text an action was read from; nullptr for an absent one.
inline const char* action_text(Action a) { return a ? a->text : nullptr; }
Action intern(const char* text, std::size_t length);
inline Action intern(std::string_view text) { return intern(text.data(), text.size()); }

enum Zone { kCenter = 0, kUp, kDown, kLeft, kRight, kZoneCount };
extern const char* const zname[kZoneCount];

// Buttons, as the engine and its on_button callback number them. 6 is the pad's press (a hard
// press on the touch surface), never a button of the remote; the buttons after it are the ones
// only some models have (TV/home, power, mute, the d-pad's four clicks).
enum Button {
    kClick = 0, kMenu, kPlayPause, kVolUp, kVolDown, kSiri,
    kPress = 6,
    kHome = 7, kPower, kMute, kDpadUp, kDpadDown, kDpadLeft, kDpadRight,
    kButtonCount,
};
extern const char* const btnname[kButtonCount];

// Slots of a per-app rule, in record order.
enum RuleSlot {
    kSlotCenter = 0,  // the zone slots, indexed by zone
    kSlotRight = 4,
    kSlotButtonClick = 5,  // the button slots, indexed by button
    kSlotButtonSiri = 10,
    kSlotButtonMenuDouble = 11,
    kSlotSwipeLeft = 12,
    kSlotSwipeRight = 13,
    kSlotButtonHome = 14,  // the buttons from kHome on, indexed by button - kHome
    kSlotButtonDpadRight = 20,
    kRuleSlotCount = 21,
};
// Config keys of the rule slots, in slot order.
extern const char* const rule_slot_key[kRuleSlotCount];

struct app_rule {
    char bundle[128];
    Action slot[kRuleSlotCount];
};

struct profile {
    std::int32_t pid;
    Action zone[kZoneCount];  // center, up, down, left, right
    double tap_max_ms;
    double tap_max_move;
    double center_radius;
    double settle_ms;
    std::int32_t square_center;
    std::int32_t flip_y;
    std::int32_t circle_scroll;
    double circle_start_deg;
    double circle_step_deg;
    double circle_min_radius;
    double circle_speed;
    std::int32_t scroll_lines;
    std::int32_t clockwise_scrolls_down;
    std::int32_t hold_pointer;
    std::int32_t edge_scroll;
    double edge_scroll_x;
    double edge_scroll_speed;
    double edge_scroll_start;
    std::int32_t edge_scroll_reverse;
    double tap_lookback_ms;
    double tap_hold_ms;
    std::int32_t momentum;
    double momentum_decay_ms;
    double momentum_min;
    double momentum_max;
    std::int32_t double_tap;
    double double_tap_ms;
    double swipe_min;
    Action swipe_left;
    Action swipe_right;
    std::int32_t pointer_move;
    double move_speed;
    double move_accel;
    double move_start;
    double min_touch_size;
    // indexed by button; the press's index holds menu_double instead
    Action button[kButtonCount];
    app_rule rules[kMaxRules];
    std::int32_t nrules;
    std::int32_t press_click;
    double press_ratio;
    double menu_double_ms;
};
inline constexpr int kMenuDouble = kPress;  // index of button_menu_double in profile::button
// The rule slot of a button.
inline constexpr int slot_of_button(int button) {
    return button < kHome ? kSlotButtonClick + button : kSlotButtonHome + (button - kHome);
}

// One field of the profile record, for the config reader and for printing the tables.
enum class FieldType { Action, Real, Int };
struct ProfileField {
    const char* key;  // the config key (the primary one where there are aliases)
    FieldType type;
    Action profile::* action;
    double profile::* real;
    std::int32_t profile::* integer;
    int index;  // for the zone and button arrays: the element; -1 otherwise
};
// Every configurable field, in record order.
extern const ProfileField profile_fields[];
extern const int profile_field_count;
Action* field_action(profile& p, const ProfileField& f);

// What a touch has become. Set at touch-down and kept after the lift until the next touch-down,
// so work that runs between touches can still ask what the last one was.
enum class touch_mode : std::int32_t {
    none,          // no touch yet on this surface
    tap,           // nothing decided: lifted now, it may be a tap
    pointer,       // moved past the start distance: drives the pointer
    ring_scroll,   // turned far enough round the ring
    edge_scroll,   // began in the edge strip and travelled along it
    second_touch,  // came soon enough after a centre tap to be its second touch
    swipe,         // that second touch swiped: tap-then-swipe
};

// What happens to a touch while it is down.
enum class touch_event {
    moved,           // the finger passed the pointer's start distance
    press_anchored,  // a press-click pins the pointer; motion must start again
    ring_turned,     // the ring's angle passed the start angle
    edge_travelled,  // the finger travelled the edge strip's start distance
    swiped,          // the second touch travelled the swipe distance sideways
};

// Every transition while a touch is down; an event a mode has no transition for leaves it as it
// is. Touch-down is the only other way in: to second_touch or tap.
constexpr touch_mode after(touch_mode mode, touch_event event) {
    switch (event) {
        case touch_event::moved:
            return mode == touch_mode::tap ? touch_mode::pointer : mode;
        case touch_event::press_anchored:
            return mode == touch_mode::pointer ? touch_mode::tap : mode;
        case touch_event::ring_turned:
            return mode == touch_mode::tap || mode == touch_mode::pointer ? touch_mode::ring_scroll : mode;
        case touch_event::edge_travelled:
            return mode == touch_mode::tap ? touch_mode::edge_scroll : mode;
        case touch_event::swiped:
            return mode == touch_mode::second_touch ? touch_mode::swipe : mode;
    }
    return mode;
}

constexpr bool is_second_touch(touch_mode mode) {
    return mode == touch_mode::second_touch || mode == touch_mode::swipe;
}

// One touch surface and the touch on it, grouped by the behaviour each part serves.
// The tap's record; its life is in tap.cpp.
struct touch_tap {
    TapState state;
    bool clicked;  // the click button or a press-click went down since this touch began
    double first_tap_ms;  // a centre tap that waits for a second touch: when and where
    double first_tap_x, first_tap_y;
    std::int64_t seq;  // bumped to void delayed tap work that is still pending
};
struct touch_move {
    double move_last_x, move_last_y, move_last_ms;
    double move_acc_x, move_acc_y;
    double anchor_x, anchor_y;
    double move_start_override;
};
struct touch_dev {
    platform::DeviceHandle mt;  // 0: free slot
    std::uint64_t reg_id;
    profile* prof;
    std::int32_t touching;  // a finger is down
    touch_mode mode;
    std::int32_t max_fingers;
    std::int32_t last_fingers;  // of the previous frame of this touch
    double down_ms;
    double down_x, down_y;
    double max_move;
    double hold_x, hold_y;
    double last_frame_ms;
    double pre_max_size;
    double max_size;
    double cur_size;
    touch_tap tap;
    touch_press press;
    touch_ring ring;
    touch_edge edge;
    touch_move move;
    touch_coast coast;
};

// One remote's buttons, found by product id (all a button event says of its remote): the
// behaviours that live between its button events, a sub-record each. Its touch surface's are in
// touch_dev.
struct remote {
    std::int32_t pid;     // 0: a free record
    menu_press menu;      // menu_button.cpp
    held_repeat repeat;   // repeat.cpp
};
inline constexpr int kMaxRemotes = 16;

// The engine: every piece of its state. The C interface drives the one instance, g; only tests
// replace it with a fresh one (engine_reset_for_tests).
struct Engine {
    static Engine initial();

    profile prof[kMaxProfiles];
    std::int32_t nprof;
    touch_dev devs[kMaxDevices];
    std::int32_t ndev;

    bool engineStarted;
    std::int32_t engineEnabled;
    std::int32_t debug;
    char cfgPath[1024];
    std::int32_t hideWhileScrolling;

    Point ringP[kHistory];
    double ringT[kHistory];
    std::int32_t ringI;

    bool mouseHeld;

    remote remotes[kMaxRemotes];

    bool suppressMoves;
    bool cursorHidden;
    std::int64_t suppressSeq;

    double attachT[kMaxProductId + 1];
    bool buttonsOpen;  // the button source has been set up (hidm exists)
    bool voiceOpen;    // the voice interfaces have been asked for (mgmtm exists)

    std::int32_t clickCount;
    double lastDownT;
    Point lastDownAt;

    DeadlineId samplingT, rescanT, watchdogT;

    DeadlineTable deadlines;  // all later work (scheduled_work.cpp)
};
extern Engine g;

// ---- shared helpers ----
platform::Platform& os();
// The host's clock. Read once where the host calls in (a frame, a button, its timer) and handed
// on as `now`: nothing below an entry point reads it again.
double clock_now();

// Logging: debug lines only with g.debug; out() always to standard output; err() to standard error.
void log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_err(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An event the engine's own state cannot meet: a fault of the engine, always on standard error.
void log_bug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The record of the remote with this product id, taken when first needed (a record whose
// buttons are at rest is reused). nullptr, as a logged fault, when every record is busy.
remote* remote_of(std::int32_t pid);

// Profiles (profile.cpp).
profile* profile_for(std::int32_t pid, int create);
void profile_defaults(profile& p, std::int32_t pid);

// Configuration (config_reader.cpp).
void load_config(const char* path);
void load_config_from(std::FILE* f);  // the same, from an open stream (read once, to its end)
char* trim(char* line);

// Pointer history and the periodic work that only runs while a surface is attached
// (engine_core.cpp).
Point lookback(double t);
void update_touch_timers(double now);

// Actions (actions.cpp).
void run_action(Action action, double x, double y);
Point pointer();
void post_mouse_button(int down, double now);
void release_held_mouse();  // posts the left release when mouseHeld, clears it
void post_media(int type);
void volume_step(int up);

// Per-app rules (app_rules.cpp).
const app_rule* rule_now(const profile& p);
Action resolve_slot(const profile& p, const app_rule* rule, int slot);

// Touch surfaces, gestures, pointer and scrolling, buttons (touch_*.cpp, buttons.cpp).
void scan_devices(double now);
// now: the frame's time, read once by whoever hands the frame in; every step of it uses that.
void on_frame(touch_dev& dev, int fingers, double x, double y, double now);
int zone_of(const profile& p, double x, double y);
Action swipe_action(const profile& p, bool right);
void cancel_coast(touch_dev& dev);
void set_suppress(int on, double now);
void buttons_open();
int buttons_set_open(bool open);
void watchdog_tick(double now);
// Enables (1) or disables (0) the engine; returns the buttons' platform status.
int set_enabled(int on);

// The entries the host calls with the time it read; each returns the next deadline (the tick,
// the other entry, is in scheduled_work.h).
double on_contact_frame(platform::DeviceHandle device, int fingers, double x, double y, double size, double now);
double on_button(std::int32_t pid, platform::RemoteButton button, bool down, double now);
double on_buttons_added(std::int32_t pid, double now);
double on_buttons_removed(std::int32_t pid, double now);
double on_surfaces_changed(double now);

// Tests only: puts every global back to its initial value (the platform stays installed).
void engine_reset_for_tests();

}  // namespace padlark::engine
