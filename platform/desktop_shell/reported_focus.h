// A workspace whose frontmost application is told by the desktop shell over the session bus
// (a KWin script, a GNOME Shell extension) rather than asked for: the last report is kept, and
// reading it costs a copy.
#pragma once

#include <QString>
#include <cstddef>

#include "platform/platform.h"

namespace padlark::platform::desktop_shell {

class ReportedFocus : public Workspace {
public:
    bool frontmost_app(char* out, std::size_t cap) override;
    void run_shell(const char* command_line) override;
    // Neither shell lists its windows to us; the X clients running under XWayland are what can
    // be listed, as the X11 backend lists them.
    std::vector<RunningApplication> running_applications() override;

    // Which desktop reports ("kwin", "gnome-shell") and, in a sentence, how it stands.
    virtual const char* name() const = 0;
    virtual QString status() const = 0;
    // False while the first answer is awaited (the script loading, the property asked for).
    virtual bool settled() const = 0;

protected:
    // An id as the shell reports it ("org.gnome.Nautilus.desktop", "firefox"), reduced to the
    // desktop-entry id the X11 backend yields; empty: no application has the focus.
    void set_reported(const QString& app_id);
    void forget() { length_ = 0; }

private:
    static constexpr std::size_t kCap = 256;
    char id_[kCap] = {};
    std::size_t length_ = 0;
};

}  // namespace padlark::platform::desktop_shell
