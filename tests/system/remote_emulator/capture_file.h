// Reads the hidraw reports of one remote out of a padlark-capture record (or a replay script,
// whose lines may start with "at"): "MS hid PID HEX..." lines, other lines ignored.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace padlark::system_test {

struct CapturedReport {
    long ms = 0;                      // since the record's start
    std::vector<std::uint8_t> bytes;  // report id first
};

// The reports of `product`, in file order. False, with the line and what is wrong in `error`,
// when a hid line of that product is malformed or its time goes backwards.
bool read_capture(std::istream& in, int product, std::vector<CapturedReport>* out, std::string* error);

}  // namespace padlark::system_test
