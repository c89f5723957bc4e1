/*
 * Keeps the marker file in step with the trace switch: ensure_on tries to create the marker before
 * switching tracing on, and restore acts only when the marker exists.
 */
#include "voicehelper/trace_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace padlark::voicehelper {

bool TraceMarker::marker_present() const {
    struct stat st {};
    return ::lstat(file_.c_str(), &st) == 0;
}

void TraceMarker::restore() {
    if (!marker_present()) return;
    // A crash before the unlink leaves the marker in place, so the next restore switches off
    // again.
    trace_.switch_off();
    ::unlink(file_.c_str());
    trace_.nudge();
    log_.line("Bluetooth HCI trace switched back off\n");
}

bool TraceMarker::ensure_on() {
    if (trace_.probe_on()) return false;
    ::mkdir(dir_.c_str(), 0755);  // an existing directory is fine
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) ::close(fd);
    trace_.switch_on();
    trace_.nudge();
    log_.line("Bluetooth HCI trace switched on\n");
    return true;
}

}  // namespace padlark::voicehelper
