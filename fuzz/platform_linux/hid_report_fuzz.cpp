// A remote's hidraw reports come from the device: any bytes, any length, under each layout.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/calibration.h"
#include "platform/linux/hid_descriptor.h"
#include "platform/linux/hid_report_decoder.h"

using namespace padlark::platform;
using namespace padlark::platform::linux_os;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the layout and whether the row names a report id.
    RemoteModel model;
    model.layout = static_cast<TouchLayout>(data[0] % 3);
    model.touch_report_id = (data[0] & 0x10) ? data[0] >> 5 : -1;
    model.button_report_id = (data[0] & 0x20) ? 3 : -1;
    HidReportDecoder decoder(model);
    Calibration calibration(model);
    std::size_t pos = 1;
    // With bit 0x40, a report descriptor comes first, led by its length.
    if ((data[0] & 0x40) && pos < size) {
        const std::size_t length = std::min<std::size_t>(data[pos], size - pos - 1);
        InputReport inputs[32];
        const int count = input_reports(data + pos + 1, length, inputs, 32);
        decoder.declare_inputs(inputs, std::min(count, 32));
        pos += 1 + length;
    }
    // The rest is a series of reports, each led by its length.
    while (pos < size) {
        const std::size_t length = std::min<std::size_t>(data[pos], size - pos - 1);
        const std::uint8_t* report = data + pos + 1;
        const auto r = decoder.feed(report, length);
        calibration.feed(report, length);
        if (r.frame) {
            if (decoder.count() < 0 || decoder.count() > HidReportDecoder::kMaxFingers) std::abort();
            for (int i = 0; i < decoder.count(); ++i) {
                const Contact& c = decoder.contacts()[i];
                if (!(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.size >= 0 && std::isfinite(c.size)))
                    std::abort();
            }
        }
        pos += 1 + length;
    }
    RemoteModel out;
    std::string error;
    // A measured row must be one the table would load again.
    if (calibration.result(&out, &error) &&
        (out.raw_x.minimum > out.raw_x.maximum || out.resting_pressure < 1 || !row_inconsistency(out).empty()))
        std::abort();
    return 0;
}
