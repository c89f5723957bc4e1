#include "voicehelper/bluez_remote_directory.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace padlark::voicehelper {

namespace {

// Four hexadecimal digits at p; -1 when they are not.
int four_hex(const char* p) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

bool parse_modalias_ids(const char* modalias, int* vendor, int* product) {
    if (modalias == nullptr) return false;
    const char* colon = std::strchr(modalias, ':');
    // ":v" four digits "p" four digits: the checks stop at the first byte that differs, so a
    // short string never reads past its end.
    if (colon == nullptr || colon[1] != 'v') return false;
    const int v = four_hex(colon + 2);
    if (v < 0 || colon[6] != 'p') return false;
    const int p = four_hex(colon + 7);
    if (p < 0) return false;
    *vendor = v;
    *product = p;
    return true;
}

BluezRemoteDirectory::~BluezRemoteDirectory() {
    if (bus_ != nullptr) sd_bus_unref(bus_);
}

bool BluezRemoteDirectory::is_remote(int controller, const std::uint8_t a[6]) {
    if (bus_ == nullptr && sd_bus_open_system(&bus_) < 0) {
        bus_ = nullptr;
        return false;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/org/bluez/hci%d/dev_%02X_%02X_%02X_%02X_%02X_%02X", controller, a[5], a[4],
                  a[3], a[2], a[1], a[0]);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* modalias = nullptr;
    const int r = sd_bus_get_property_string(bus_, "org.bluez", path, "org.bluez.Device1", "Modalias", &error,
                                             &modalias);
    sd_bus_error_free(&error);
    if (r < 0 && (r == -ECONNRESET || r == -ENOTCONN)) {
        // The bus went away (dbus restarted): start afresh next time.
        sd_bus_unref(bus_);
        bus_ = nullptr;
    }
    int vendor = 0, product = 0;
    const bool remote = r >= 0 && parse_modalias_ids(modalias, &vendor, &product) && vendor == kRemoteVendor &&
                        products_.count(product) != 0;
    std::free(modalias);
    return remote;
}

}  // namespace padlark::voicehelper
