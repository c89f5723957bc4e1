// padlark-replay: drives the remote engine from a text script on a simulated desktop and prints
// every effect with its virtual time.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/padlark-replay/replay_script.h"

// Turns the command line into replay Options and one script path, then hands an open stream to
// run_script and returns its status. Options are read left to right. A missing path or a lone '-'
// means standard input, and relative config paths then resolve from '.'. Otherwise they resolve
// from the script's own directory. Bad input exits with status 2 before any script runs.
int main(int argc, char** argv) {
    padlark::replay::Options options;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Exact matches only, so an option's value must be the next argument: '--tail=500' is
        // reported as an unknown option.
        auto is = [arg](const char* s) { return std::strcmp(arg, s) == 0; };
        if (is("--help") || is("-h")) {
            std::fputs(padlark::replay::kScriptHelp, stdout);
            return 0;
        } else if (is("--debug")) {
            options.debug = true;
        } else if (is("--touch")) {
            options.touch = true;
        } else if (is("--tail") && i + 1 < argc) {
            const char* text = argv[++i];
            char* end = nullptr;
            options.tail_ms = std::strtod(text, &end);
            // end must reach the terminator, so '12ms' is refused; strtod also accepts 'inf' and
            // 'nan', which isfinite rejects.
            if (end == text || *end || !std::isfinite(options.tail_ms) || options.tail_ms < 0 ||
                options.tail_ms > padlark::replay::kMaxTimeMs) {
                std::fprintf(stderr, "padlark-replay: bad --tail '%s' (from 0 to %.0f ms)\n", text,
                             padlark::replay::kMaxTimeMs);
                return 2;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "padlark-replay: unknown option %s (try --help)\n", arg);
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "padlark-replay: one script at a time (try --help)\n");
            return 2;
        }
    }
    if (!path || std::strcmp(path, "-") == 0) {
        options.base_dir = ".";
        return padlark::replay::run_script(std::cin, options);
    }
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "padlark-replay: cannot read %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    const char* slash = std::strrchr(path, '/');
    // 'scripts/t.txt' gives base 'scripts' and 't.txt' gives '.'; '/t.txt' gives an empty base, so
    // a relative config resolves to '/NAME'.
    options.base_dir = slash ? std::string(path, static_cast<std::size_t>(slash - path)) : std::string(".");
    return padlark::replay::run_script(file, options);
}
