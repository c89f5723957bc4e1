#include "platform/desktop_shell/reported_focus.h"

#include <cstring>

#include "platform/linux/shell_command.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_workspace.h"

namespace padlark::platform::desktop_shell {

bool ReportedFocus::frontmost_app(char* out, std::size_t cap) {
    if (!out || cap == 0 || length_ == 0) return false;
    const std::size_t n = length_ < cap - 1 ? length_ : cap - 1;
    std::memcpy(out, id_, n);
    out[n] = '\0';
    return true;
}

void ReportedFocus::run_shell(const char* command_line) { linux_os::run_shell_command(command_line); }

std::vector<RunningApplication> ReportedFocus::running_applications() {
    // Asked only when the settings window lists applications, so a short-lived connection does.
    linux_os::X11Connection x;
    if (!x.ok()) return {};
    linux_os::X11Workspace windows(x);
    return windows.running_applications();
}

void ReportedFocus::set_reported(const QString& app_id) {
    const QByteArray raw = app_id.trimmed().toUtf8();
    // Embedded NULs would cut the id short at a place the sender chose: no id at all is safer.
    if (raw.isEmpty() || raw.contains('\0') || !linux_os::desktop_id_from_path(raw.constData(), id_, kCap)) {
        forget();
        return;
    }
    length_ = std::strlen(id_);
}

}  // namespace padlark::platform::desktop_shell
