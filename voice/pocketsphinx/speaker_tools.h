// Runs one of the acoustic-model training tools: by absolute path with an argument vector (no
// shell sees the arguments), its output kept in a log file, stoppable while it runs.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace padlark::voice {

struct ToolRun {
    bool ok = false;
    std::string error;  // what went wrong, with the tool's last lines of output
};

// Runs program (an absolute path) with args, its standard output and error going to log. Fails
// when the program is missing, does not exit with 0, or `cancelled` turns true (it is then
// stopped).
ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                const std::atomic<bool>& cancelled);

// The last `count` non-empty lines of a text file, joined by newlines.
std::string lastLines(const std::string& path, int count);

}  // namespace padlark::voice
