/*
 * Formats a printf-style message into a 512-byte stack buffer and writes it to the log descriptor,
 * finishing partial writes and retrying after EINTR; any other write failure silently drops the
 * rest.
 */
#include "voicehelper/helper_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace padlark::voicehelper {

void HelperLog::line(const char* format, ...) const {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so a 600-byte message gives n = 600 and only the
    // 511 bytes actually in the buffer are written.
    std::size_t len = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                                : sizeof text - 1;
    const char* p = text;
    while (len > 0) {
        ssize_t w = ::write(fd_, p, len);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        len -= static_cast<std::size_t>(w);
    }
}

}  // namespace padlark::voicehelper
