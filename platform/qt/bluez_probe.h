// The setup checks' Bluetooth seam over BlueZ's D-Bus interface on the system bus: adapters
// (present, powered) and devices (address, name, vendor and product from the modalias, paired,
// connected), asked with one blocking GetManagedObjects call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/setup_checks.h"

namespace padlark::setup {

class BluezProbe final : public BluetoothProbe {
public:
    explicit BluezProbe(int timeout_ms = 3000) : timeout_ms_(timeout_ms) {}
    BluetoothState state() override;

private:
    int timeout_ms_;
};

// "usb:v004Cp0266d0111", "bluetooth:v004Cp0314d0100" -> vendor and product; false otherwise.
bool parse_modalias(const std::string& modalias, std::int32_t* vendor, std::int32_t* product);

}  // namespace padlark::setup
