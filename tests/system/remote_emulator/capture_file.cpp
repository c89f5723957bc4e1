/*
 * Turns a capture's text into timed reports for one product. read_capture walks the lines, skips
 * comments, other line kinds and other products, and reads the time and product with parse_long
 * and each report byte with parse_byte. Lines of the wanted product are checked strictly: the
 * first bad one ends the read with its line number in the error, and reports read before it stay
 * in the output.
 */
#include "tests/system/remote_emulator/capture_file.h"

#include <cstdlib>
#include <sstream>

namespace padlark::system_test {

namespace {

bool parse_long(const std::string& word, long* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // A word with anything after the digits, such as "12x", is refused; the empty word is refused
    // above because strtol would return 0 for it.
    if (*end != '\0') return false;
    *out = v;
    return true;
}

bool parse_byte(const std::string& word, std::uint8_t* out) {
    // Exactly two characters, so a one-digit byte such as "0" is refused.
    if (word.size() != 2) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (*end != '\0') return false;
    *out = static_cast<std::uint8_t>(v);
    return true;
}

}  // namespace

bool read_capture(std::istream& in, int product, std::vector<CapturedReport>* out, std::string* error) {
    std::string line;
    int number = 0;
    long last = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string first, kind, pid;
        // first is never empty here, because >> fails when no word is left; blank lines and lines
        // starting with # are skipped.
        if (!(words >> first) || first[0] == '#') continue;
        // A replay script's "at" prefix is dropped, so "at 5 hid 788 02 AA" reads as "5 hid 788 02
        // AA".
        if (first == "at" && !(words >> first)) continue;
        long ms = 0;
        if (!parse_long(first, &ms) || !(words >> kind) || kind != "hid" || !(words >> pid)) continue;
        long pid_value = 0;
        // Bytes are checked only after the product matches, so another remote's malformed line
        // does not fail the read.
        if (!parse_long(pid, &pid_value) || pid_value != product) continue;
        CapturedReport report;
        report.ms = ms;
        std::string word;
        while (words >> word) {
            std::uint8_t b = 0;
            if (!parse_byte(word, &b)) {
                *error = "line " + std::to_string(number) + ": \"" + word + "\" is not a hex byte";
                return false;
            }
            report.bytes.push_back(b);
        }
        if (report.bytes.empty()) {
            *error = "line " + std::to_string(number) + ": a hid line without bytes";
            return false;
        }
        // Equal times are kept; a time going back, such as 20 then 10, fails with "time 10 is
        // before 20".
        if (ms < last) {
            *error = "line " + std::to_string(number) + ": time " + std::to_string(ms) + " is before " +
                     std::to_string(last);
            return false;
        }
        last = ms;
        out->push_back(std::move(report));
    }
    return true;
}

}  // namespace padlark::system_test
