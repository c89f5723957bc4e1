/*
 * Turns the text of the remote model table into RemoteModel rows, lays the user's rows over the
 * shipped ones, and answers lookups by product id. parse walks the text line by line. Each
 * [header] starts a new row, each KEY=VALUE goes through apply and the small value parsers, and
 * finish decides whether the row is kept, replaces an earlier row with the same product, or is
 * skipped with a message. row_inconsistency checks that a row's ranges fit its byte layout, and
 * format_row writes a row back in the form parse reads. remote_table() builds the process table
 * once under a mutex and keeps every table it builds, so references into older tables stay usable
 * after reload_remote_table().
 */
#include "platform/remote_table.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace padlark::platform {

namespace {

// Indexed by the enum's underlying value, so the order must match RemoteButton's declaration:
// VolumeUp is 3, so its name is "volup". Both button_name and button_from_name rely on this order.
constexpr std::string_view kButtonNames[kRemoteButtons] = {
    "click", "menu", "playpause", "volup", "voldown", "siri", "home",
    "power", "mute", "up",        "down",  "left",    "right",
};

// Strips spaces, tabs and carriage returns from both ends, so CRLF files and padded values parse
// the same. The result views the caller's buffer.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Decimal, or hexadecimal with 0x; an optional minus sign.
bool parse_int(std::string_view s, std::int64_t* out) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    // The size test needs at least one digit after "0x". A bare "0x" stays base 10, so from_chars
    // stops at 'x' and the end check rejects it.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || end != s.data() + s.size()) return false;
    // Caps the value at 0x7fffffff. Each caller then checks its own tighter range before narrowing
    // to a 32-bit or smaller field.
    if (v > 0x7fffffff) return false;
    *out = negative ? -v : v;
    return true;
}

// Only an exact "1" or "0" after trimming is accepted; "true" or "yes" fail.
bool parse_bool(std::string_view s, bool* out) {
    s = trim(s);
    if (s == "1") *out = true;
    else if (s == "0") *out = false;
    else return false;
    return true;
}

// Splits at the first colon and reads each side with parse_int, so "-68:38" and "0x00:0xFF" both
// work. Equal bounds are refused along with reversed ones.
bool parse_range(std::string_view s, RawRange* out) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) return false;
    std::int64_t lo = 0, hi = 0;
    if (!parse_int(s.substr(0, colon), &lo) || !parse_int(s.substr(colon + 1), &hi)) return false;
    if (lo >= hi) return false;
    out->minimum = static_cast<std::int32_t>(lo);
    out->maximum = static_cast<std::int32_t>(hi);
    return true;
}

bool parse_report_id(std::string_view s, std::int32_t* out) {
    s = trim(s);
    // "any" is stored as -1, the value RemoteModel uses for a report known by its shape.
    if (s == "any") {
        *out = -1;
        return true;
    }
    std::int64_t v = 0;
    if (!parse_int(s, &v) || v < 0 || v > 255) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// "AF AF; F0 00": hexadecimal bytes, reports separated by ';'.
bool parse_reports(std::string_view s, std::vector<std::vector<std::uint8_t>>* out) {
    out->clear();
    // Looping on the trimmed rest means a trailing ';' or trailing blanks end the list without
    // adding an empty report. An empty middle entry such as "AF;;F0" yields no bytes and fails the
    // size check below.
    while (!trim(s).empty()) {
        const auto semi = s.find(';');
        std::string_view one = trim(s.substr(0, semi));
        s = semi == std::string_view::npos ? std::string_view{} : s.substr(semi + 1);
        std::vector<std::uint8_t> bytes;
        while (!one.empty()) {
            const auto space = one.find_first_of(" \t");
            std::string_view word = one.substr(0, space);
            one = space == std::string_view::npos ? std::string_view{} : trim(one.substr(space));
            unsigned v = 0;
            auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 16);
            // Each word must be one or two hex digits, with no "0x" prefix: "AF" passes, while
            // "AFAF" and "0xAF" fail.
            if (ec != std::errc{} || end != word.data() + word.size() || word.size() > 2 || v > 255) return false;
            bytes.push_back(static_cast<std::uint8_t>(v));
        }
        // Each report holds 1 to 64 bytes. An empty value gives zero reports, which passes the
        // count check at the end.
        if (bytes.empty() || bytes.size() > 64) return false;
        out->push_back(std::move(bytes));
    }
    // At most 8 reports per row.
    return out->size() <= 8;
}

// Reads "click:0x01;menu:0x02" into one ButtonBit per pair. Names go through button_from_name, and
// each mask must be 1 to 0xFFFF.
bool parse_buttons(std::string_view s, std::vector<ButtonBit>* out) {
    out->clear();
    while (!trim(s).empty()) {
        const auto semi = s.find(';');
        std::string_view pair = trim(s.substr(0, semi));
        s = semi == std::string_view::npos ? std::string_view{} : s.substr(semi + 1);
        const auto colon = pair.find(':');
        if (colon == std::string_view::npos) return false;
        ButtonBit bit;
        std::int64_t mask = 0;
        if (!button_from_name(trim(pair.substr(0, colon)), &bit.button)) return false;
        if (!parse_int(pair.substr(colon + 1), &mask) || mask <= 0 || mask > 0xffff) return false;
        bit.mask = static_cast<std::uint32_t>(mask);
        out->push_back(bit);
    }
    // Allows up to twice the button count (26 pairs), so one button may be listed with more than
    // one mask.
    return out->size() <= kRemoteButtons * 2;
}

// Applies one KEY=VALUE line to the row; returns an error text, or empty.
std::string apply(RemoteModel& m, std::string_view key, std::string_view value, bool* has_product) {
    // Shared scratch for the numeric keys. Each branch checks only its own value; checks across
    // fields wait for row_inconsistency when the row is finished.
    std::int64_t n = 0;
    if (key == "MatchProduct") {
        if (!parse_int(value, &n) || n <= 0 || n > 0xffff) return "MatchProduct needs a product id";
        m.product = static_cast<std::int32_t>(n);
        *has_product = true;
    } else if (key == "ModelName") {
        m.name = std::string(trim(value));
    } else if (key == "ModelShortName") {
        m.short_name = std::string(trim(value));
    } else if (key == "ModelRoundPad") {
        if (!parse_bool(value, &m.round_pad)) return "ModelRoundPad must be 0 or 1";
    } else if (key == "ModelProfile") {
        if (!parse_bool(value, &m.profile)) return "ModelProfile must be 0 or 1";
    } else if (key == "AttrEnableReports") {
        // parse_reports and parse_buttons clear their output first, so a repeated key replaces the
        // earlier list rather than adding to it.
        if (!parse_reports(value, &m.enable_reports))
            return "AttrEnableReports must be hexadecimal bytes, reports separated by ';'";
    } else if (key == "AttrTouchLayout") {
        const std::string_view v = trim(value);
        if (v == "counted") m.layout = TouchLayout::Counted;
        else if (v == "separate") m.layout = TouchLayout::Separate;
        else if (v == "none") m.layout = TouchLayout::NoTouch;
        else return "AttrTouchLayout must be counted, separate or none";
    } else if (key == "AttrTouchReportId") {
        if (!parse_report_id(value, &m.touch_report_id)) return "AttrTouchReportId must be any or 0..255";
    } else if (key == "AttrButtonReportId") {
        if (!parse_report_id(value, &m.button_report_id)) return "AttrButtonReportId must be any or 0..255";
    } else if (key == "AttrRawX" || key == "AttrRawY" || key == "AttrRawPressure") {
        // One branch serves all three ranges. The target field is picked by key, and the error
        // text names the key that failed.
        RawRange* r = key == "AttrRawX" ? &m.raw_x : key == "AttrRawY" ? &m.raw_y : &m.raw_pressure;
        if (!parse_range(value, r)) return std::string(key) + " must be MIN:MAX with MIN below MAX";
    } else if (key == "AttrXHighMask") {
        if (!parse_int(value, &n) || n <= 0 || n > 0xff) return "AttrXHighMask must be 0x01..0xFF";
        m.x_high_mask = static_cast<std::uint8_t>(n);
    } else if (key == "AttrRestingPressure") {
        if (!parse_int(value, &n) || n <= 0 || n > 0xffff) return "AttrRestingPressure must be a positive number";
        m.resting_pressure = static_cast<std::int32_t>(n);
    } else if (key == "AttrButtonBits") {
        if (!parse_buttons(value, &m.buttons)) return "AttrButtonBits must be NAME:MASK pairs separated by ';'";
    } else {
        // An unknown key is an error, so a misspelled key causes the whole row to be skipped.
        return "unknown key '" + std::string(key) + "'";
    }
    return {};
}

}  // namespace

std::string_view button_name(RemoteButton button) {
    const auto i = static_cast<std::size_t>(button);
    // A value outside the enum yields an empty name.
    return i < std::size(kButtonNames) ? kButtonNames[i] : std::string_view{};
}

// A linear, case-sensitive search: "Menu" is not found.
bool button_from_name(std::string_view name, RemoteButton* out) {
    for (std::size_t i = 0; i < std::size(kButtonNames); ++i) {
        if (kButtonNames[i] == name) {
            *out = static_cast<RemoteButton>(i);
            return true;
        }
    }
    return false;
}

std::vector<RemoteModel> RemoteTable::parse(std::string_view text, const std::string& file,
                                            std::vector<TableMessage>* messages) {
    std::vector<RemoteModel> rows;
    RemoteModel row;
    // in_row stays false until the first header. broken is set by any bad line and makes finish
    // skip the row, while the remaining lines of that row are still read and reported.
    bool in_row = false, has_product = false, broken = false;
    int row_line = 0;
    // Messages are only collected when the caller passed a vector.
    auto note = [&](int line, std::string message) {
        if (messages) messages->push_back(TableMessage{file, line, std::move(message)});
    };
    // Runs at each header and at the end of the text. A row is checked in this order: bad lines,
    // then MatchProduct presence, then range consistency, and only the first failing check is
    // reported.
    auto finish = [&]() {
        if (!in_row) return;
        if (broken) {
            note(row_line, "row [" + row.section + "] skipped");
        } else if (!has_product) {
            note(row_line, "row [" + row.section + "] has no MatchProduct; skipped");
        } else if (const std::string why = row_inconsistency(row); !why.empty()) {
            note(row_line, "row [" + row.section + "]: " + why + "; skipped");
        } else {
            bool duplicate = false;
            // A second row with the same product overwrites the first in place, keeping the first
            // row's position, so the later row in the text wins.
            for (RemoteModel& r : rows)
                if (r.product == row.product) duplicate = true, r = row;
            if (duplicate) note(row_line, "product " + std::to_string(row.product) + " appears twice; the later row holds");
            else rows.push_back(row);
        }
    };
    int line_no = 0;
    // Splits on '\n'. A last line without a newline is still processed.
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++line_no;
        line = trim(line);
        // Only a '#' at the start of a trimmed line marks a comment; a '#' inside a value is kept
        // as part of it.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            finish();
            // The new row starts from RemoteModel defaults, so keys the row leaves out keep those
            // defaults.
            row = RemoteModel{};
            in_row = true;
            has_product = broken = false;
            row_line = line_no;
            // "[]" (size 2) and "[name" are both refused. The row is then broken, and its message
            // shows an empty section name.
            if (line.back() != ']' || line.size() < 3) {
                note(line_no, "a section header must be [NAME]");
                broken = true;
            } else {
                row.section = std::string(trim(line.substr(1, line.size() - 2)));
            }
            continue;
        }
        // Lines before the first header are reported but do not break any row.
        if (!in_row) {
            note(line_no, "a line outside any [section]; ignored");
            continue;
        }
        // Splits at the first '=', so a value may itself contain '='. The key is trimmed here, and
        // each value parser trims the value.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            note(line_no, "expected KEY=VALUE");
            broken = true;
            continue;
        }
        const std::string error = apply(row, trim(line.substr(0, eq)), line.substr(eq + 1), &has_product);
        if (!error.empty()) {
            note(line_no, error);
            broken = true;
        }
    }
    // Finishes the last row, which has no following header to trigger finish.
    finish();
    return rows;
}

// Takes ownership of the shipped rows. Each override overwrites every row with its product,
// keeping that row's place in the table order, and is appended when no row matches.
void RemoteTable::load(std::vector<RemoteModel> shipped, const std::vector<RemoteModel>& overrides) {
    models_ = std::move(shipped);
    for (const RemoteModel& o : overrides) {
        bool replaced = false;
        for (RemoteModel& m : models_)
            if (m.product == o.product) m = o, replaced = true;
        if (!replaced) models_.push_back(o);
    }
}

// Returns the first match. The pointer refers into models_, so a later load() invalidates it.
const RemoteModel* RemoteTable::find(std::int32_t product) const {
    for (const RemoteModel& m : models_)
        if (m.product == product) return &m;
    return nullptr;
}

std::string RemoteTable::name(std::int32_t product) const {
    const RemoteModel* m = find(product);
    // An unknown product, or a row with an empty name, gives "Remote 614" for product 614.
    if (m && !m->name.empty()) return m->name;
    return "Remote " + std::to_string(product);
}

std::string RemoteTable::short_name(std::int32_t product) const {
    const RemoteModel* m = find(product);
    if (m && !m->short_name.empty()) return m->short_name;
    return "Remote " + std::to_string(product);
}

bool RemoteTable::round_pad(std::int32_t product) const {
    const RemoteModel* m = find(product);
    // An unknown product reads as not round.
    return m && m->round_pad;
}

std::vector<std::int32_t> RemoteTable::profiled() const {
    std::vector<std::int32_t> out;
    for (const RemoteModel& m : models_)
        if (m.profile) out.push_back(m.product);
    return out;
}

// Stops at the first problem found, so a row with several problems names only one of them. Texts
// longer than the 200-byte buffer are truncated by snprintf.
std::string row_inconsistency(const RemoteModel& m) {
    char text[200];
    // x is the finger's first byte plus 256 times its second byte's masked bits, so the masked
    // bits must be the low ones, without gaps, for x to run through every value up to the top.
    const unsigned mask = m.x_high_mask;
    // mask & (mask + 1) is zero only for masks of the form 2^k - 1. For example, 0x0F & 0x10 is 0
    // and passes, while 0x05 & 0x06 is 0x04 and fails.
    if (mask == 0 || (mask & (mask + 1)) != 0) {
        std::snprintf(text, sizeof text, "AttrXHighMask=0x%02X must be low bits without gaps (0x01, 0x03, 0x07, 0x0F, ...)",
                      mask);
        return text;
    }
    // With the default mask 0x0F, x_top is 255 + 256 * 15 = 4095, so the default AttrRawX range of
    // 230:2480 fits.
    const std::int32_t x_top = 255 + 256 * static_cast<std::int32_t>(mask);
    if (m.raw_x.minimum < 0 || m.raw_x.maximum > x_top) {
        std::snprintf(text, sizeof text,
                      "AttrRawX=%d:%d cannot be reached: with AttrXHighMask=0x%02X x runs from 0 to %d",
                      m.raw_x.minimum, m.raw_x.maximum, mask, x_top);
        return text;
    }
    if (m.raw_y.minimum < -128 || m.raw_y.maximum > 127) {
        std::snprintf(text, sizeof text, "AttrRawY=%d:%d cannot be reached: y is one signed byte (-128 to 127)",
                      m.raw_y.minimum, m.raw_y.maximum);
        return text;
    }
    if (m.raw_pressure.minimum < 0 || m.raw_pressure.maximum > 255) {
        std::snprintf(text, sizeof text, "AttrRawPressure=%d:%d cannot be reached: pressure is one byte (0 to 255)",
                      m.raw_pressure.minimum, m.raw_pressure.maximum);
        return text;
    }
    // Only the upper bound is checked here, because apply already refuses values of zero or below.
    if (m.resting_pressure > 255) {
        std::snprintf(text, sizeof text, "AttrRestingPressure=%d cannot be reached: pressure is one byte (0 to 255)",
                      m.resting_pressure);
        return text;
    }
    return {};
}

// Writes every key, including empty names, so feeding the text back to parse rebuilds the same
// row.
std::string format_row(const RemoteModel& m) {
    std::ostringstream out;
    char hex[8];
    // A row with no section name gets the header "[Remote PID]".
    out << "[" << (m.section.empty() ? "Remote " + std::to_string(m.product) : m.section) << "]\n";
    out << "MatchProduct=" << m.product << "\n";
    out << "ModelName=" << m.name << "\n";
    out << "ModelShortName=" << m.short_name << "\n";
    out << "ModelRoundPad=" << (m.round_pad ? 1 : 0) << "\n";
    out << "ModelProfile=" << (m.profile ? 1 : 0) << "\n";
    out << "AttrEnableReports=";
    for (std::size_t r = 0; r < m.enable_reports.size(); ++r) {
        if (r) out << "; ";
        for (std::size_t i = 0; i < m.enable_reports[r].size(); ++i) {
            // Bytes are written as two uppercase hex digits separated by spaces, with reports
            // joined by "; ". This is the form parse_reports reads.
            std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", m.enable_reports[r][i]);
            out << hex;
        }
    }
    out << "\n";
    out << "AttrTouchLayout="
        << (m.layout == TouchLayout::Counted ? "counted" : m.layout == TouchLayout::Separate ? "separate" : "none")
        << "\n";
    // Any negative id is written as "any".
    auto id = [](std::int32_t v) { return v < 0 ? std::string("any") : std::to_string(v); };
    out << "AttrTouchReportId=" << id(m.touch_report_id) << "\n";
    out << "AttrButtonReportId=" << id(m.button_report_id) << "\n";
    std::snprintf(hex, sizeof hex, "0x%02X", m.x_high_mask);
    out << "AttrXHighMask=" << hex << "\n";
    out << "AttrRawX=" << m.raw_x.minimum << ":" << m.raw_x.maximum << "\n";
    out << "AttrRawY=" << m.raw_y.minimum << ":" << m.raw_y.maximum << "\n";
    out << "AttrRawPressure=" << m.raw_pressure.minimum << ":" << m.raw_pressure.maximum << "\n";
    out << "AttrRestingPressure=" << m.resting_pressure << "\n";
    out << "AttrButtonBits=";
    for (std::size_t i = 0; i < m.buttons.size(); ++i) {
        // Masks are written with at least two digits; a mask of 0xFFFF takes 6 characters and
        // still fits hex[8].
        std::snprintf(hex, sizeof hex, "0x%02X", m.buttons[i].mask);
        out << (i ? ";" : "") << button_name(m.buttons[i].button) << ":" << hex;
    }
    out << "\n";
    return out.str();
}

std::string user_table_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is an absolute path.
    if (xdg && *xdg == '/') return std::string(xdg) + "/padlark/remotes.conf";
    const char* home = std::getenv("HOME");
    // If HOME is unset or empty, the result is "/.config/padlark/remotes.conf".
    return std::string(home && *home ? home : "") + "/.config/padlark/remotes.conf";
}

namespace {

// Guards tables(): both remote_table and reload_remote_table lock it before touching the list.
std::mutex table_mutex;
// Every table read so far, the current one last: callers may still hold references into an
// older one, and reloads are rare (calibration, tests).
std::vector<std::unique_ptr<RemoteTable>>& tables() {
    // The tables are owned through unique_ptr, so growing the vector moves the pointers but not
    // the tables themselves.
    static std::vector<std::unique_ptr<RemoteTable>> all;
    return all;
}

std::unique_ptr<RemoteTable> read_process_table() {
    std::vector<TableMessage> messages;
    // Built-in rows are parsed first, so their messages are printed before those for the user's
    // file.
    std::vector<RemoteModel> shipped = RemoteTable::parse(shipped_table_text(), "(built-in remotes.conf)", &messages);
    std::vector<RemoteModel> user;
    const std::string path = user_table_path();
    std::ifstream file(path);
    // A user file that is missing or unreadable is skipped without a message, and the shipped rows
    // are used alone.
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        user = RemoteTable::parse(text.str(), path, &messages);
    }
    for (const TableMessage& m : messages)
        std::fprintf(stderr, "padlark: %s:%d: %s\n", m.file.c_str(), m.line, m.text.c_str());
    auto table = std::make_unique<RemoteTable>();
    // User rows override shipped rows that have the same product.
    table->load(std::move(shipped), user);
    return table;
}

}  // namespace

const RemoteTable& remote_table() {
    std::lock_guard lock(table_mutex);
    // Only the first call reads the tables; every later call returns the newest table built.
    if (tables().empty()) tables().push_back(read_process_table());
    return *tables().back();
}

void reload_remote_table() {
    // Files are read before the lock is taken, so callers of remote_table() are not blocked during
    // file reading. Earlier tables stay in the list and remain valid.
    auto fresh = read_process_table();
    std::lock_guard lock(table_mutex);
    tables().push_back(std::move(fresh));
}

}  // namespace padlark::platform
