// The remote's buttons: their per-app actions, the click button's "tap", and the
// voice interface's unlock reports. The Menu double press and auto-repeat have files of their own.
#include <cstring>
#include <iterator>

#include "engine/engine_state.h"
#include "engine/host_timer.h"
#include "engine/menu_button.h"
#include "engine/repeat.h"
#include "engine/scheduled_work.h"
#include "engine/tap.h"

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

// The click button's "tap": what a tap in the zone under the finger would do (centre when no
// finger rests on the pad). Returns the action to go on with, or nullptr when done.
Action click_as_tap(remote& r, const profile& p, const app_rule* rule, double now) {
    touch_dev* dev = nullptr;
    for (int i = 0; i < g.ndev && !dev; ++i)
        if (g.devs[i].mt && g.devs[i].prof == &p) dev = &g.devs[i];
    int zone = (dev && dev->touching) ? zone_of(p, dev->down_x, dev->down_y) : kCenter;
    if (dev) tap_give_way(*dev);  // this remote's pending taps give way to the click
    Action a = resolve_slot(p, rule, zone);
    log_debug("[%d]   click in %s -> %s\n", p.pid, zname[zone], a ? a->text : "(none)");
    if (!a) return nullptr;
    if (is_plain_left_click(*a)) {
        stop_repeat(r);
        if (!g.mouseHeld) post_mouse_button(1, now);
        g.mouseHeld = true;  // the click button's release lets go
        return nullptr;
    }
    return a->kind != ActionKind::none ? a : nullptr;
}

// The click button went down: the touch under way on this remote is no tap, and its settling
// tap won't run.
void mark_clicked(const profile& p) {
    for (int i = 0; i < g.ndev; ++i)
        if (g.devs[i].mt && g.devs[i].prof == &p) tap_clicked(g.devs[i]);
}

void press_dispatch(remote& r, const profile& p, const app_rule* rule, Action a, double now) {
    if (!a || a->kind == ActionKind::none) return;
    if (a->kind == ActionKind::tap) {
        a = click_as_tap(r, p, rule, now);
        if (!a) return;
    }
    if (a->kind == ActionKind::volume) {
        volume_step(a->up);
        start_repeat(r, a->up ? RepeatState::volume_up : RepeatState::volume_down, a, now);
        return;
    }
    Point at = pointer();
    run_action(a, at.x, at.y);
    if (a->repeats) start_repeat(r, RepeatState::action, a, now);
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
    remote* r = remote_of(pid);
    if (!r) return;
    const app_rule* rule = rule_now(p);
    Action a = resolve_slot(p, rule, slot_of_button(button));
    log_debug("[%d] button %s %s -> %s\n", pid, btnname[button], down ? "down" : "up", a ? a->text : "");
    if (padlark_on_button) padlark_on_button(pid, button, down);

    if (a && a->kind == ActionKind::voice) {
        if (padlark_on_voice) padlark_on_voice(pid, down);
        return;
    }
    if (!down) {
        stop_repeat(*r);
        if (button == kClick) release_held_mouse();
        return;
    }
    if (button == kClick) mark_clicked(p);
    if (button == kMenu) {
        Action dbl = resolve_slot(p, rule, kSlotButtonMenuDouble);
        if (dbl && dbl->kind != ActionKind::none) {
            menu_pressed(*r, p, a, dbl, now);
            return;
        }
    }
    press_dispatch(*r, p, rule, a, now);
}

class ButtonCallbacks final : public platform::ButtonListener {
public:
    void on_button_device_added(platform::DeviceHandle, std::int32_t pid) override {
        const double now = clock_now();
        host_timer_arm(on_buttons_added(pid, now), now);
    }
    void on_button_device_removed(platform::DeviceHandle, std::int32_t pid) override {
        const double now = clock_now();
        host_timer_arm(on_buttons_removed(pid, now), now);
    }
    void on_button(platform::DeviceHandle, std::int32_t pid, platform::RemoteButton button, bool down) override {
        const double now = clock_now();
        host_timer_arm(padlark::engine::on_button(pid, button, down, now), now);
    }
};
ButtonCallbacks button_callbacks;

}  // namespace

double on_button(std::int32_t pid, platform::RemoteButton button, bool down, double now) {
    btn_cb(pid, button, down, now);
    return next_deadline();
}

double on_buttons_added(std::int32_t pid, double now) {
    if (pid >= 1 && pid <= kMaxProductId) g.attachT[pid] = now;
    log_debug("buttons of remote %d connected\n", pid);
    return next_deadline();
}

double on_buttons_removed(std::int32_t pid, double) {
    for (remote& r : g.remotes)
        if (r.pid == pid) stop_repeat(r);
    release_held_mouse();
    return next_deadline();
}

remote* remote_of(std::int32_t pid) {
    remote* at_rest = nullptr;
    for (remote& r : g.remotes) {
        if (r.pid == pid) return &r;
        const bool resting = r.menu.state == MenuState::idle && r.repeat.state == RepeatState::idle;
        if (resting && (!at_rest || (at_rest->pid && !r.pid))) at_rest = &r;  // a free one first
    }
    if (!at_rest) {
        log_bug("[%d] no free remote record (%d remotes busy)\n", pid, kMaxRemotes);
        return nullptr;
    }
    // The sequence number lives on, so that work still pending for the record's last remote
    // stays void.
    const std::int64_t seq = at_rest->menu.seq;
    *at_rest = remote{};
    at_rest->pid = pid;
    at_rest->menu.seq = seq;
    return at_rest;
}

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
