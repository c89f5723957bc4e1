// What the emulated remote's players print: times on the monotonic clock, which the X recorder
// and the latency reduction read too, and report bytes as hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace padlark::system_test {

// Milliseconds of CLOCK_MONOTONIC.
double now_ms();

// "0A 1B 2C": the bytes as upper-case hex, one space between.
std::string hex(const std::uint8_t* bytes, std::size_t n);

}  // namespace padlark::system_test
