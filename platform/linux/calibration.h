// Measures a remote's raw touch ranges from reports read while the user strokes the pad's
// edges, and makes the model's table row from them. Pure: the caller reads the reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/remote_table.h"

namespace padlark::platform::linux_os {

class Calibration {
public:
    // Fewer touch reports than this, or ranges narrower than these fractions of the row's,
    // mean the edges were not stroked: nothing is written.
    static constexpr int kMinReports = 40;
    static constexpr double kMinSpan = 0.3;

    explicit Calibration(const RemoteModel& model) : model_(model) {}

    // One report as read from hidraw (report id first); reports of another shape are ignored.
    void feed(const std::uint8_t* report, std::size_t length);

    int touches() const { return touches_; }

    // The row with the measured ranges, or false with the reason in *error.
    bool result(RemoteModel* out, std::string* error) const;

private:
    RemoteModel model_;
    int touches_ = 0;
    std::int32_t min_y_ = 0, max_y_ = 0, max_pressure_ = 0;
    std::uint8_t high_bits_ = 0;         // every bit seen in x's high byte
    std::vector<std::uint16_t> raw_x_;   // x's two bytes, low first, as sent
    std::vector<std::int32_t> pressures_;
};

// The user table's text with the product's row replaced by this one (or added at the end);
// other rows, comments and lines it cannot read are kept as they are.
std::string replace_row(const std::string& text, const RemoteModel& row);

// "AttrRawX: 230:2480 -> 251:2391" lines for what differs between two rows.
std::vector<std::string> row_changes(const RemoteModel& before, const RemoteModel& after);

}  // namespace padlark::platform::linux_os
