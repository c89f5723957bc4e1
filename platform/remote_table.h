// The remote models: everything that differs between them (names, pad shape, the reports that
// switch their touch surface on, the touch report's layout and raw ranges, the vendor button
// bits) as one row per product id.
//
// The shipped table is built into the program (and installed as share/padlark/remotes.conf);
// rows in the user's ~/.config/padlark/remotes.conf replace the shipped row of the same product.
// Format: sections of KEY=VALUE lines, '#' comments:
//
//   [Siri Remote 1st generation]
//   MatchProduct=614
//   ModelName=Siri Remote (1st generation)
//   ...
//
// A row with a bad line, or whose ranges its bytes cannot carry, is skipped with a message naming
// the file, line and field; other rows stay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remote_button.h"

namespace padlark::platform {

// How a model's hidraw reports carry touches and buttons.
enum class TouchLayout : std::uint8_t {
    NoTouch,   // no touch reports known (not "None", which Xlib defines as a macro)
    Counted,   // one report: finger count, button bits, then 7 bytes per finger
    Separate,  // an 11-byte touch report of one finger, and a 2-byte button bit field
};

struct RawRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

struct ButtonBit {
    RemoteButton button = RemoteButton::Click;
    std::uint32_t mask = 0;
};

struct RemoteModel {
    std::int32_t product = 0;
    std::string section;         // the row's [header]
    std::string name;            // "Siri Remote (1st generation)"
    std::string short_name;      // for pickers; empty: "Remote PID"
    bool round_pad = false;      // round pad with the scrolling ring
    bool profile = false;        // has a settings profile and rules
    std::vector<std::vector<std::uint8_t>> enable_reports;  // feature reports, report id first
    TouchLayout layout = TouchLayout::NoTouch;
    std::int32_t touch_report_id = -1;   // -1: known by the report's shape
    std::int32_t button_report_id = -1;  // -1: known by the report's shape
    std::uint8_t x_high_mask = 0x0F;     // bits of a finger's second byte that are x's high bits
    RawRange raw_x{230, 2480};
    RawRange raw_y{-68, 38};
    RawRange raw_pressure{0, 255};
    std::int32_t resting_pressure = 30;  // a resting finger's pressure: size 1.0
    std::vector<ButtonBit> buttons;
};

struct TableMessage {
    std::string file;
    int line = 0;
    std::string text;
};

class RemoteTable {
public:
    // Reads a table's text. Rows with errors are skipped and described in messages (when given).
    static std::vector<RemoteModel> parse(std::string_view text, const std::string& file,
                                          std::vector<TableMessage>* messages);
    // The shipped rows, overlaid by these rows (same product: the override wins).
    void load(std::vector<RemoteModel> shipped, const std::vector<RemoteModel>& overrides);

    const RemoteModel* find(std::int32_t product) const;
    const std::vector<RemoteModel>& models() const { return models_; }

    std::string name(std::int32_t product) const;
    std::string short_name(std::int32_t product) const;
    bool round_pad(std::int32_t product) const;
    // The products with a settings profile, in table order.
    std::vector<std::int32_t> profiled() const;

private:
    std::vector<RemoteModel> models_;
};

// The shipped table's text, as installed in share/padlark/remotes.conf.
std::string_view shipped_table_text();

// What makes a row unable to decode its own ranges (a range beyond what its bytes and mask can
// carry, a mask with gaps), naming the field; empty when the row is consistent. parse() skips
// such rows.
std::string row_inconsistency(const RemoteModel& model);

// Writes a model as a table row (the form parse() reads).
std::string format_row(const RemoteModel& model);

// ~/.config/padlark/remotes.conf (XDG_CONFIG_HOME when set).
std::string user_table_path();

// The process's table: the shipped rows with the user's file over them, read once; messages
// about bad rows go to standard error. reload_remote_table() reads them again.
const RemoteTable& remote_table();
void reload_remote_table();

}  // namespace padlark::platform
