// A BlueZ device's modalias names its vendor and product; a remote is known by them.
#include "platform/qt/bluez_probe.h"

#include <gtest/gtest.h>

namespace padlark::setup {
namespace {

// Vendor and product are compared only when parsing succeeds. Both are read as hex, so p0266 gives
// 614 and p0314 gives 788. The failing cases are empty text, a missing product, fields out of
// order, non-hex digits and no bus prefix.
TEST(Modalias, VendorAndProductOrNothing) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t vendor, product;
    } cases[] = {
        {"usb:v004Cp0266d0111", true, 0x004C, 614},
        {"bluetooth:v004Cp0314d0100", true, 0x004C, 788},
        {"usb:v046Dp4069d0001", true, 0x046D, 0x4069},
        {"", false, 0, 0},
        {"usb:v004C", false, 0, 0},
        {"usb:p0266v004Cd0111", false, 0, 0},
        {"usb:v00ZZp0266d0111", false, 0, 0},
        {"v004Cp0266d0111", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t vendor = 0, product = 0;
        EXPECT_EQ(parse_modalias(c.text, &vendor, &product), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(vendor, c.vendor) << c.text;
        EXPECT_EQ(product, c.product) << c.text;
    }
}

}  // namespace
}  // namespace padlark::setup
