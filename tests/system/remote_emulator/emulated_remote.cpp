#include "tests/system/remote_emulator/emulated_remote.h"

#include <map>

namespace padlark::system_test {

namespace {

// Bytes before the first finger in the counted layout's payload, and the payload of its
// buttons-only report (finger count and button bits).
constexpr int kCountedButtonsOnly = 2;
constexpr int kSeparateTouch = 11;
constexpr int kSeparateButtons = 2;
constexpr std::uint8_t kCountedReportId = 0x01;
constexpr std::uint8_t kSeparateTouchId = 0x02;
constexpr std::uint8_t kSeparateButtonId = 0x03;
constexpr std::uint8_t kConsumerReportId = 0x40;

void put(std::vector<std::uint8_t>& d, std::initializer_list<std::uint8_t> bytes) { d.insert(d.end(), bytes); }

// A vendor-page report of N bytes (Input or Feature), each one usage.
void vendor_report(std::vector<std::uint8_t>& d, std::uint8_t id, int bytes, std::uint8_t usage, bool feature) {
    put(d, {0x85, id});                     // Report ID
    put(d, {0x09, usage});                  // Usage
    put(d, {0x15, 0x00, 0x26, 0xFF, 0x00});  // Logical Minimum 0, Maximum 255
    put(d, {0x75, 0x08});                   // Report Size 8
    put(d, {0x95, static_cast<std::uint8_t>(bytes)});  // Report Count
    put(d, {feature ? std::uint8_t{0xB1} : std::uint8_t{0x81}, 0x02});  // Feature/Input (Data,Var,Abs)
}

}  // namespace

std::vector<DeclaredReport> declared_reports(const platform::RemoteModel& model) {
    std::vector<DeclaredReport> out;
    switch (model.layout) {
        case platform::TouchLayout::Counted:
            // Touch reports grow by seven bytes a finger and the buttons-only report is two bytes
            // long, all under one id: only its shortest form can be declared.
            out.push_back({kCountedReportId, kCountedButtonsOnly, false});
            break;
        case platform::TouchLayout::Separate:
            out.push_back({kSeparateTouchId, kSeparateTouch, false});
            out.push_back({kSeparateButtonId, kSeparateButtons, false});
            break;
        case platform::TouchLayout::NoTouch: break;
    }
    for (const auto& report : model.enable_reports)
        if (!report.empty()) out.push_back({report[0], static_cast<int>(report.size()) - 1, true});
    return out;
}

std::vector<std::uint8_t> report_descriptor(const platform::RemoteModel& model) {
    std::vector<std::uint8_t> d;
    // The buttons as consumer controls, one bit each, as the remote's consumer collection has.
    put(d, {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01});  // Usage Page (Consumer), Usage (Consumer Control), Collection (Application)
    put(d, {0x85, kConsumerReportId});
    const std::uint16_t usages[] = {0x41, 0x40, 0xCD, 0xE9, 0xEA, 0x04, 0x223, 0xE2};
    for (std::uint16_t u : usages) put(d, {0x0A, static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)});
    put(d, {0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0});
    // The vendor collection: touch and button input reports, the enable feature reports.
    put(d, {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01});  // Usage Page (Vendor FF00), Usage 1, Collection (Application)
    std::uint8_t usage = 0x02;
    std::map<std::uint8_t, bool> seen_feature;
    for (const DeclaredReport& r : declared_reports(model)) {
        if (r.feature && seen_feature[r.id]) continue;
        if (r.feature) seen_feature[r.id] = true;
        vendor_report(d, r.id, r.payload_bytes, usage++, r.feature);
    }
    put(d, {0xC0});
    return d;
}

bool consumer_report_for(const platform::RemoteModel& model, const std::vector<std::uint8_t>& report,
                         std::vector<std::uint8_t>* out) {
    std::uint32_t field = 0;
    if (model.layout == platform::TouchLayout::Counted && report.size() >= 3 && report[0] == kCountedReportId)
        field = report[2];
    else if (model.layout == platform::TouchLayout::Separate && report.size() == 3 && report[0] == kSeparateButtonId)
        field = report[1] | (static_cast<std::uint32_t>(report[2]) << 8);
    else
        return false;
    // The bit of each button in the consumer report, in the order of the descriptor's usages.
    std::uint8_t bits = 0;
    for (const platform::ButtonBit& b : model.buttons) {
        if (!(field & b.mask)) continue;
        switch (b.button) {
            case platform::RemoteButton::Click: bits |= 0x01; break;
            case platform::RemoteButton::Menu: bits |= 0x02; break;
            case platform::RemoteButton::PlayPause: bits |= 0x04; break;
            case platform::RemoteButton::VolumeUp: bits |= 0x08; break;
            case platform::RemoteButton::VolumeDown: bits |= 0x10; break;
            case platform::RemoteButton::Siri: bits |= 0x20; break;
            case platform::RemoteButton::Home: bits |= 0x40; break;
            case platform::RemoteButton::Mute: bits |= 0x80; break;
            default: break;
        }
    }
    *out = {kConsumerReportId, bits};
    return true;
}

std::vector<DeclaredReport> parse_declared_reports(const std::vector<std::uint8_t>& descriptor) {
    std::vector<DeclaredReport> out;
    int id = 0, size = 0, count = 0;
    for (std::size_t i = 0; i < descriptor.size();) {
        const std::uint8_t prefix = descriptor[i];
        if (prefix == 0xFE) {  // long item: skip it whole
            if (i + 1 >= descriptor.size()) break;
            i += 3 + descriptor[i + 1];
            continue;
        }
        const int n = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (i + 1 + static_cast<std::size_t>(n) > descriptor.size()) break;
        std::uint32_t value = 0;
        for (int k = 0; k < n; ++k) value |= static_cast<std::uint32_t>(descriptor[i + 1 + k]) << (8 * k);
        switch (prefix & 0xFC) {
            case 0x84: id = static_cast<int>(value); break;     // Report ID
            case 0x74: size = static_cast<int>(value); break;   // Report Size
            case 0x94: count = static_cast<int>(value); break;  // Report Count
            case 0x80:                                          // Input
            case 0xB0: {                                        // Feature
                const bool feature = (prefix & 0xFC) == 0xB0;
                DeclaredReport* r = nullptr;
                for (auto& e : out)
                    if (e.id == id && e.feature == feature) r = &e;
                if (!r) {
                    out.push_back({static_cast<std::uint8_t>(id), 0, feature});
                    r = &out.back();
                }
                r->payload_bytes += (size * count + 7) / 8;
                break;
            }
            default: break;
        }
        i += 1 + static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace padlark::system_test
