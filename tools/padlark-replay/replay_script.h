// Runs a replay script against the real engine on the simulated platform.
#pragma once

#include <iosfwd>
#include <string>

namespace padlark::replay {

// The latest virtual time a script may name (a day): the clock runs every timer up to it.
inline constexpr double kMaxTimeMs = 86400000;

struct Options {
    bool debug = false;       // the engine's debug lines
    bool touch = false;       // print on_touch for every frame
    double tail_ms = 1000;    // how long to run on after the last line (0 .. kMaxTimeMs)
    std::string base_dir;     // where relative config paths are looked up
};

// Reads the script and prints every effect to standard output. Returns 0, or 2 after printing
// "padlark-replay: line N: ..." to standard error for a script it cannot follow.
int run_script(std::istream& script, const Options& options);

extern const char* const kScriptHelp;

}  // namespace padlark::replay
