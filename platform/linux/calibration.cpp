/*
 * Measures a remote's raw touch ranges and builds a calibrated table row from them, and also edits
 * the user table text. feed takes one hidraw report at a time and looks only at its first finger.
 * While a finger is pressed, it tracks the y and pressure extremes and stores each raw x word and
 * pressure. result first learns which high bits of x are position bits, rebuilds x with that mask,
 * checks that there were enough reports and a wide enough span, and then fills the row. The median
 * pressure becomes the resting pressure. replace_row splits the text into bracket-headed sections
 * and replaces the one whose first readable row has the product.
 */
#include "platform/linux/calibration.h"

#include <algorithm>
#include <cstdlib>

#include "platform/linux/hid_report_decoder.h"

namespace padlark::platform::linux_os {

void Calibration::feed(const std::uint8_t* report, std::size_t length) {
    std::size_t first = 0;
    int fingers = 0;
    // touch_shape checks the report against the model's touch layout and report id, and gives the
    // offset of the first finger and the finger count.
    if (!HidReportDecoder::touch_shape(model_.layout, model_.touch_report_id, report, length, &first, &fingers))
        return;
    if (fingers < 1) return;
    // x's high byte is kept whole, to learn which of its bits the remote uses.
    const std::uint8_t* finger = report + first;
    // The 0xFF mask leaves x's high byte unmasked, because result works out the real mask from the
    // bits collected here.
    const HidReportDecoder::RawFinger f = HidReportDecoder::raw_finger(finger, 0xFF);
    // A finger with zero pressure is not on the pad, so it must not widen the ranges.
    if (f.pressure == 0) return;
    high_bits_ |= finger[1];
    // The first touch seeds the y range; otherwise the initial 0 would remain the minimum.
    if (touches_ == 0) min_y_ = max_y_ = f.y;
    min_y_ = std::min(min_y_, f.y);
    max_y_ = std::max(max_y_, f.y);
    max_pressure_ = std::max(max_pressure_, f.pressure);
    // Above 100000 samples, the x words and pressures stop being stored, but the y and pressure
    // extremes and the touch count keep updating.
    if (pressures_.size() < 100000) {
        pressures_.push_back(f.pressure);
        raw_x_.push_back(static_cast<std::uint16_t>(finger[0] | (finger[1] << 8)));
    }
    ++touches_;
}

bool Calibration::result(RemoteModel* out, std::string* error) const {
    if (touches_ < kMinReports) {
        *error = "only " + std::to_string(touches_) + " touch reports arrived (at least " + std::to_string(kMinReports) +
                 " are needed): stroke the pad's edges for the whole time";
        return false;
    }
    // The mask: the low bits up to the highest one seen, at least the row's, at most four (x
    // of 12 bits; bits above that are flags, not position).
    std::uint8_t mask = model_.x_high_mask;
    while ((high_bits_ & 0x0F & ~mask) != 0) mask = static_cast<std::uint8_t>((mask << 1) | 1);
    std::int32_t lo_x = 0, hi_x = 0;
    for (std::size_t i = 0; i < raw_x_.size(); ++i) {
        // This rebuilds x with the learned mask: low byte 0x34 and high byte 0x12 with mask 0x07
        // give 0x34 + 256 * 2 = 564.
        const std::int32_t x = (raw_x_[i] & 0xFF) + 256 * ((raw_x_[i] >> 8) & mask);
        lo_x = i == 0 ? x : std::min(lo_x, x);
        hi_x = i == 0 ? x : std::max(hi_x, x);
    }
    const double row_x = static_cast<double>(model_.raw_x.maximum) - model_.raw_x.minimum;
    const double row_y = static_cast<double>(model_.raw_y.maximum) - model_.raw_y.minimum;
    // The measured spans are compared with 30% of the row's existing ranges, so a row x range of
    // 0..2000 needs hi_x - lo_x of at least 600.
    if (hi_x - lo_x < kMinSpan * row_x || max_y_ - min_y_ < kMinSpan * row_y) {
        *error = "the finger covered x " + std::to_string(lo_x) + ".." + std::to_string(hi_x) + " and y " +
                 std::to_string(min_y_) + ".." + std::to_string(max_y_) +
                 ", too little of the pad: stroke all four edges";
        return false;
    }
    *out = model_;
    out->x_high_mask = mask;
    out->raw_x = {lo_x, hi_x};
    out->raw_y = {min_y_, max_y_};
    // The pressure maximum is at least 1, so the range is never empty.
    out->raw_pressure = {0, std::max(max_pressure_, 1)};
    std::vector<std::int32_t> sorted = pressures_;
    // nth_element runs on a copy because result is const. The middle element is the median, so
    // with 41 samples it is index 20.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    out->resting_pressure = std::max(sorted[sorted.size() / 2], 1);
    return true;
}

namespace {

// A run of text from one line beginning with '[' to the next such line. product is the product of
// the first row that parses, or -1.
struct Section {
    std::size_t begin = 0, end = 0;  // byte offsets of its lines in the text
    std::int32_t product = -1;
};

// Each line is cut with its newline, so the offsets join back to the original text. Until a
// section has a product, each of its lines is parsed on its own under a dummy "[x]" header, with
// parse messages thrown away. Lines before the first header belong to no section.
std::vector<Section> sections(const std::string& text) {
    std::vector<Section> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = text.substr(pos, next - pos);
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start != std::string::npos && line[start] == '[') {
            if (!out.empty()) out.back().end = pos;
            out.push_back(Section{pos, text.size(), -1});
        } else if (!out.empty() && out.back().product < 0) {
            std::vector<TableMessage> ignored;
            const auto rows = RemoteTable::parse("[x]\n" + line, "", &ignored);
            if (!rows.empty()) out.back().product = rows.front().product;
        }
        pos = next;
    }
    return out;
}

}  // namespace

// Only the first section with the product is replaced, header and all. The text after it follows
// after a newline. With no such section, the row is appended after a blank line, and empty text
// becomes just the row.
std::string replace_row(const std::string& text, const RemoteModel& row) {
    const std::string formatted = format_row(row);
    for (const Section& s : sections(text)) {
        if (s.product != row.product) continue;
        std::string out = text.substr(0, s.begin) + formatted;
        const std::string rest = text.substr(s.end);
        if (!rest.empty()) out += "\n" + rest;
        return out;
    }
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    return out + formatted;
}

// Fields are compared as text, and a line is produced only for a field that differs, always in
// this order.
std::vector<std::string> row_changes(const RemoteModel& before, const RemoteModel& after) {
    std::vector<std::string> out;
    auto range = [](const RawRange& r) { return std::to_string(r.minimum) + ":" + std::to_string(r.maximum); };
    auto compare = [&out](const char* key, const std::string& a, const std::string& b) {
        if (a != b) out.push_back(std::string(key) + ": " + a + " -> " + b);
    };
    compare("AttrXHighMask", std::to_string(before.x_high_mask), std::to_string(after.x_high_mask));
    compare("AttrRawX", range(before.raw_x), range(after.raw_x));
    compare("AttrRawY", range(before.raw_y), range(after.raw_y));
    compare("AttrRawPressure", range(before.raw_pressure), range(after.raw_pressure));
    compare("AttrRestingPressure", std::to_string(before.resting_pressure), std::to_string(after.resting_pressure));
    return out;
}

}  // namespace padlark::platform::linux_os
