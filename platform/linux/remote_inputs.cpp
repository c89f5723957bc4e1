/*
 * Presents the primary touch and button sources and the hidraw remotes as one source of each kind.
 * The list shows the primary's devices first, then the hidraw devices whose product the primary
 * does not cover for touch. start and stop go to whichever side owns the handle. The hidraw side's
 * buttons pass through a filter that asks the coverage.
 */
#include "platform/linux/remote_inputs.h"

namespace padlark::platform::linux_os {

RemoteInputs::RemoteInputs(TouchSource& touch, ButtonSource& buttons, PrimaryCoverage& coverage, HidrawRemotes& hid)
    : touch_(touch), buttons_(buttons), coverage_(coverage), hid_(hid) {
    hid_.set_button_filter(hid_buttons, this);
}

// Returns true, letting hidraw deliver a product's buttons, only while the primary carries no keys
// for that product.
bool RemoteInputs::hid_buttons(void* self, std::int32_t product) {
    return !static_cast<RemoteInputs*>(self)->coverage_.has_keys(product);
}

bool RemoteInputs::available() { return touch_.available() || hid_.available(); }

int RemoteInputs::list(TouchDeviceInfo* out, int cap) {
    if (!out || cap <= 0) return 0;
    int written = touch_.list(out, cap);
    // At most 16 hidraw devices are considered on each call, and only while out still has room.
    TouchDeviceInfo hid[16];
    const int n = hid_.list(hid, 16);
    for (int i = 0; i < n && written < cap; ++i) {
        if (coverage_.has_touch(hid[i].product_id)) continue;
        out[written++] = hid[i];
    }
    return written;
}

bool RemoteInputs::start(DeviceHandle device, ContactListener* listener) {
    return hid_.owns(device) ? hid_.start(device, listener) : touch_.start(device, listener);
}

void RemoteInputs::stop(DeviceHandle device) {
    if (hid_.owns(device))
        hid_.stop(device);
    else
        touch_.stop(device);
}

void RemoteInputs::set_change_hook(Task on_change) {
    touch_.set_change_hook(on_change);
    hid_.set_change_hook(on_change);
}

int RemoteInputs::open(const std::int32_t* product_ids, int count, ButtonListener* listener) {
    // Both sides get the same products and listener, but only the primary's status is returned.
    const int status = buttons_.open(product_ids, count, listener);
    hid_.open(product_ids, count, listener);
    return status;
}

int RemoteInputs::close() {
    // The hidraw side closes first; the result is the primary's status.
    hid_.close();
    return buttons_.close();
}

}  // namespace padlark::platform::linux_os
