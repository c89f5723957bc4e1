// The remote's buttons: their per-app actions, the click button's "tap", and the
// voice interface's unlock reports. The Menu double press and auto-repeat have files of their own.
#include <cstring>
#include <iterator>

#include "engine/engine_state.h"
#include "engine/menu_button.h"
#include "engine/repeat.h"

namespace padlark::engine {

namespace {

constexpr double kWakeUpMs = 300;
constexpr int kMaxVoiceDevices = 16;

// The engine's button index of each of the remote's buttons, in RemoteButton's order (the index
// skips the press-click's slot, which no button reports).
constexpr int kButtonOf[platform::kRemoteButtons] = {
    kClick, kMenu, kPlayPause, kVolUp, kVolDown, kSiri, kHome, kPower, kMute, kDpadUp, kDpadDown, kDpadLeft, kDpadRight,
};
static_assert(kButtonOf[platform::kRemoteButtons - 1] == kDpadRight, "one engine button for every remote button");

int button_of(platform::RemoteButton button) {
    const auto i = static_cast<std::size_t>(button);
    return i < std::size(kButtonOf) ? kButtonOf[i] : -1;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The click button's "tap": what a tap in the zone under the finger would do (centre when no
// finger rests on the pad). Returns the action to go on with, or nullptr when done.
Action click_as_tap(const profile& p, const app_rule* rule, double now) {
    touch_dev* dev = nullptr;
    for (int i = 0; i < g.ndev && !dev; ++i)
        if (g.devs[i].mt && g.devs[i].prof == &p) dev = &g.devs[i];
    int zone = (dev && dev->touching) ? zone_of(p, dev->down_x, dev->down_y) : kCenter;
    if (dev) tap_give_way(*dev);  // this remote's pending taps give way to the click
    Action a = resolve_slot(p, rule, zone);
    log_debug("[%d]   click in %s -> %s\n", p.pid, zname[zone], a ? a : "(none)");
    if (!a) return nullptr;
    if (std::strcmp(a, "mouse:left") == 0) {
        stop_repeat();
        if (!g.mouseHeld) post_mouse_button(1, now);
        g.mouseHeld = true;  // the click button's release lets go
        return nullptr;
    }
    return *a ? a : nullptr;
}

// The click button went down: the touch under way on this remote is no tap, and its settling
// tap won't run.
void mark_clicked(const profile& p) {
    for (int i = 0; i < g.ndev; ++i)
        if (g.devs[i].mt && g.devs[i].prof == &p) tap_clicked(g.devs[i]);
}

void press_dispatch(const profile& p, const app_rule* rule, Action a, double now) {
    if (!a || !*a) return;
    if (std::strcmp(a, "tap") == 0) {
        a = click_as_tap(p, rule, now);
        if (!a) return;
    }
    const bool up = std::strcmp(a, "volume:up") == 0;
    if (up || std::strcmp(a, "volume:down") == 0) {
        volume_step(up);
        start_repeat(up ? RepeatState::volume_up : RepeatState::volume_down, a);
        return;
    }
    Point at = pointer();
    run_action(a, at.x, at.y);
    if (starts_with(a, "key:") || starts_with(a, "media:vol") || starts_with(a, "media:bright")) start_repeat(RepeatState::action, a);
}

void btn_cb(std::int32_t pid, platform::RemoteButton remote_button, bool down, double now) {
    profile* prof = profile_for(pid, 0);
    if (!prof) return;
    const profile& p = *prof;
    const int button = button_of(remote_button);
    if (button < 0) return;
    if (pid >= 0 && pid <= kMaxProductId && now - g.attachT[pid] < kWakeUpMs) {
        log_debug("[%d] ignoring wake-up report\n", pid);
        return;
    }
    const app_rule* rule = rule_now(p);
    Action a = resolve_slot(p, rule, slot_of_button(button));
    log_debug("[%d] button %s %s -> %s\n", pid, btnname[button], down ? "down" : "up", a ? a : "");
    if (padlark_on_button) padlark_on_button(pid, button, down);

    if (a && std::strcmp(a, "voice:dictate") == 0) {
        if (padlark_on_voice) padlark_on_voice(pid, down);
        return;
    }
    if (!down) {
        stop_repeat();
        if (button == kClick) release_held_mouse();
        return;
    }
    if (button == kClick) mark_clicked(p);
    if (button == kMenu) {
        Action dbl = resolve_slot(p, rule, kSlotButtonMenuDouble);
        if (dbl && *dbl) {
            menu_pressed(p, a, dbl);
            return;
        }
    }
    press_dispatch(p, rule, a, now);
}

class ButtonCallbacks final : public platform::ButtonListener {
public:
    void on_button_device_added(platform::DeviceHandle, std::int32_t pid) override {
        if (pid >= 1 && pid <= kMaxProductId) g.attachT[pid] = clock_now();
        log_debug("buttons of remote %d connected\n", pid);
    }
    void on_button_device_removed(platform::DeviceHandle, std::int32_t) override {
        stop_repeat();
        release_held_mouse();
    }
    void on_button(platform::DeviceHandle, std::int32_t pid, platform::RemoteButton button, bool down) override {
        btn_cb(pid, button, down, clock_now());
    }
};
ButtonCallbacks button_callbacks;

}  // namespace

int buttons_set_open(bool open) {
    auto& buttons = *os().buttons;
    if (!open) return buttons.close();
    std::int32_t pids[kMaxProfiles];
    for (int i = 0; i < g.nprof; ++i) pids[i] = g.prof[i].pid;
    return buttons.open(pids, g.nprof, &button_callbacks);
}

void buttons_open() {
    if (!os().buttons) return;
    g.buttonsOpen = true;
    int status = buttons_set_open(true);
    if (status != 0)
        log_err("note: couldn't open remote buttons (0x%x) - is Remote Buddy still running?\n",
                static_cast<unsigned>(status));
}

}  // namespace padlark::engine

using namespace padlark::engine;

extern "C" int padlark_engine_unlock_voice(int pid) {
    auto* voice = os().voice;
    if (!voice) return 0;
    g.voiceOpen = true;
    padlark::platform::VoiceInterfaceInfo list[kMaxVoiceDevices];
    int n = voice->list(list, kMaxVoiceDevices);
    int accepted = 0;
    for (int i = 0; i < n; ++i) {
        if (list[i].product_id != pid) continue;
        static const std::uint8_t unlock[] = {0xAF};
        static const std::uint8_t push_to_talk[] = {0x99, 0x01};
        int s1 = voice->set_feature(list[i].handle, 0xAF, unlock, sizeof unlock);
        int s2 = voice->set_feature(list[i].handle, 0x99, push_to_talk, sizeof push_to_talk);
        log_debug("[%d] voice unlock 0x%x, push-to-talk 0x%x\n", pid, static_cast<unsigned>(s1),
                  static_cast<unsigned>(s2));
        if (s1 == 0 && s2 == 0) ++accepted;
    }
    return accepted;
}
