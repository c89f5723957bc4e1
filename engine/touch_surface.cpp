// Touch surfaces: attaching and releasing them, and turning their contact frames into the
// per-frame summary the gesture state machine reads.
#include <atomic>

#include "engine/engine_state.h"
#include "engine/host_timer.h"
#include "engine/press.h"
#include "engine/scheduled_work.h"
#include "engine/tap.h"

namespace padlark::engine {

namespace {

// Frames are summarised where they arrive and handed to the main queue through this ring, so
// that posting one needs no allocation. 256 frames is seconds of input at the remote's rate.
struct contact_frame {
    // fingers counts the touching contacts, x and y are the first touching contact's, and size is
    // the largest among them.
    platform::DeviceHandle device;
    int fingers;
    double x, y, size;
};
constexpr std::uint64_t kFrameRing = 256;
// A frame's slot is its index modulo 256.
contact_frame frame_ring[kFrameRing];
// Counts every frame posted; each posted task carries its frame's index.
std::atomic<std::uint64_t> frame_next{0};

void handle_frame(void*, std::uint64_t index);

class ContactCallback final : public platform::ContactListener {
public:
    // May run off the main queue: fetch_add gives each frame its own index, and the task reads the
    // slot by that index later.
    void on_contacts(platform::DeviceHandle device, const platform::Contact* contacts, int count) override {
        contact_frame f{device, 0, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            const platform::Contact& c = contacts[i];
            if (!c.touching) continue;
            // True only for the first touching contact, which alone sets the position.
            if (f.fingers++ == 0) {
                f.x = c.x;
                f.y = c.y;
            }
            if (c.size > f.size) f.size = c.size;
        }
        std::uint64_t index = frame_next.fetch_add(1, std::memory_order_relaxed);
        frame_ring[index % kFrameRing] = f;
        os().queue->post(platform::Task{handle_frame, nullptr, index});
    }
};
ContactCallback contact_cb;

void handle_frame(void*, std::uint64_t index) {
    // Copied from its slot before any step uses it.
    const contact_frame f = frame_ring[index % kFrameRing];
    const double now = clock_now();  // the frame's entry: every step of it uses this
    // The host timer is armed for the next deadline that the frame leaves.
    host_timer_arm(on_contact_frame(f.device, f.fingers, f.x, f.y, f.size, now), now);
}

void frame_of(touch_dev& d, int fingers, double x, double y, double size, double now) {
    d.last_frame_ms = now;
    if (padlark_on_touch) padlark_on_touch(d.prof->pid, fingers, x, y, size);

    // A touch under way takes every frame, however light.
    if (fingers > 0) {
        if (d.touching) {
            if (size > d.max_size) d.max_size = size;
            d.cur_size = size;
            on_frame(d, fingers, x, y, now);
            return;
        }
        // Before a touch starts, the largest light contact is kept only for the log line at its
        // lift.
        if (size > d.pre_max_size) d.pre_max_size = size;
        // The first frame that reaches min_touch_size becomes the touch-down.
        if (size < d.prof->min_touch_size) return;  // too light to be a touch yet
        d.max_size = d.cur_size = size;
        on_frame(d, fingers, x, y, now);
        return;
    }
    // No fingers: a touch under way lifts, or a light contact that never became a touch is logged
    // once and forgotten.
    if (d.touching) {
        on_frame(d, 0, x, y, now);
    } else if (d.pre_max_size > 0) {
        log_debug("[%d] light touch ignored (size %.2f)\n", d.prof->pid, d.pre_max_size);
        d.pre_max_size = 0;
    }
}

// Stops momentum and contact delivery, clears edge suppression and any held press, then resets the
// record.
void release_slot(touch_dev& d, double now) {
    auto& touch = *os().touch;
    cancel_coast(d);
    touch.stop(d.mt);
    std::int32_t pid = d.prof->pid;
    log_out("released remote %d touch surface (id %llu)\n", pid, static_cast<unsigned long long>(d.reg_id));
    if (padlark_on_status) padlark_on_status(pid, 0);
    if (d.mode == touch_mode::edge_scroll) set_suppress(0, now);
    press_release(d);
    // tap.seq survives the reset and tap_forget raises it, so a settle queued with seq 5 finds 6
    // and does nothing.
    std::int64_t seq = d.tap.seq;
    d = touch_dev{};
    d.tap.seq = seq;
    tap_forget(d);  // work still pending for the old surface must not run for a new one
}

}  // namespace

double on_contact_frame(platform::DeviceHandle device, int fingers, double x, double y, double size, double now) {
    touch_dev* dev = nullptr;
    // Slots without a surface are skipped; when two slots match, the later one wins.
    for (int i = 0; i < g.ndev; ++i)
        if (g.devs[i].mt && g.devs[i].mt == device) dev = &g.devs[i];
    // Frames from unknown surfaces, or that arrive while the engine is disabled, are dropped, but
    // the next deadline is still returned.
    if (dev && g.engineEnabled) frame_of(*dev, fingers, x, y, size, now);
    return next_deadline();
}

double on_surfaces_changed(double now) {
    scan_devices(now);
    return next_deadline();
}

// First releases every attached surface that is no longer listed, then attaches each listed one
// that is new and has a profile.
void scan_devices(double now) {
    auto& touch = *os().touch;
    constexpr int kListed = 64;
    platform::TouchDeviceInfo list[kListed];
    int n = touch.list(list, kListed);

    for (int i = 0; i < g.ndev; ++i) {
        touch_dev& d = g.devs[i];
        if (!d.mt) continue;
        bool present = false;
        for (int k = 0; k < n; ++k)
            if (list[k].id == d.reg_id) present = true;
        if (!present) release_slot(d, now);
    }

    for (int k = 0; k < n; ++k) {
        bool known = false;
        for (int i = 0; i < g.ndev; ++i)
            if (g.devs[i].mt && g.devs[i].reg_id == list[k].id) known = true;
        if (known) continue;
        profile* prof = profile_for(list[k].product_id, 0);
        if (!prof) continue;
        int slot = -1;
        // A freed slot is reused before the table grows; past kMaxDevices the surface is skipped.
        for (int i = 0; i < g.ndev && slot < 0; ++i)
            if (!g.devs[i].mt) slot = i;
        if (slot < 0) {
            if (g.ndev >= kMaxDevices) continue;
            slot = g.ndev++;
        }
        touch_dev& d = g.devs[slot];
        // The sequence carries over so that work left by the slot's last surface stays void.
        std::int64_t seq = d.tap.seq;
        d = touch_dev{};
        d.tap.seq = seq;
        d.mt = list[k].handle;
        d.reg_id = list[k].id;
        d.prof = prof;
        // NaN means no previous angle; the zeroed record would read as 0 degrees.
        d.ring.ring_last_deg = NAN;
        touch.start(d.mt, &contact_cb);
        log_out("attached to remote %d touch surface (id %llu)\n", prof->pid,
                static_cast<unsigned long long>(d.reg_id));
        if (padlark_on_status) padlark_on_status(prof->pid, 1);
    }
    // Called after both passes so that the timers see the final set of surfaces.
    update_touch_timers(now);
}

}  // namespace padlark::engine
