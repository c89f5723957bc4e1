/*
 * Four printf-style loggers over the C streams: debug lines reach standard output only while
 * g.debug is set, plain output is flushed at once, and faults and errors go to standard error,
 * faults behind a fixed engine prefix.
 */
#include <cstdarg>
#include <cstdio>

#include "engine/engine_state.h"

namespace padlark::engine {

void log_debug(const char* format, ...) {
    if (!g.debug) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void log_out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void log_bug(const char* format, ...) {
    std::fputs("padlark engine fault: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void log_err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace padlark::engine
