// Which devices are remotes, from BlueZ's device records over the system bus: a device whose
// modalias names vendor 0x004C and one of the remote table's product ids.
#pragma once

#include <cstdint>
#include <set>

#include "voicehelper/remote_links.h"

struct sd_bus;

namespace padlark::voicehelper {

inline constexpr int kRemoteVendor = 0x004C;

// "usb:v004Cp0266d0111", "bluetooth:v004Cp0314d0100" -> vendor and product; false otherwise.
bool parse_modalias_ids(const char* modalias, int* vendor, int* product);

class BluezRemoteDirectory final : public RemoteDirectory {
public:
    explicit BluezRemoteDirectory(std::set<int> products) : products_(std::move(products)) {}
    ~BluezRemoteDirectory() override;
    BluezRemoteDirectory(const BluezRemoteDirectory&) = delete;
    BluezRemoteDirectory& operator=(const BluezRemoteDirectory&) = delete;

    // Asks BlueZ for the device's Modalias (one call on the system bus per connection made).
    bool is_remote(int controller, const std::uint8_t address[6]) override;

private:
    std::set<int> products_;
    ::sd_bus* bus_ = nullptr;
};

}  // namespace padlark::voicehelper
