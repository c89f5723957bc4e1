// padlark-action: runs action strings on this desktop, the way the remote would, so that an
// action can be tried before it is bound to a button.
//
//     padlark-action [--delay SECONDS] [--display NAME] ACTION...
//
// Each action runs in order through the engine and the real X11 backend; bad actions get the
// engine's own message on standard error and the rest still run.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/padlark_engine.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/poll_loop.h"

namespace {

constexpr const char* kUsage =
    "usage: padlark-action [--delay SECONDS] [--display NAME] ACTION...\n"
    "Runs each action string on this desktop, in order, as a remote would.\n"
    "  --delay SECONDS  wait before the first action (time to bring a window to the front)\n"
    "  --display NAME   the X display to use instead of $DISPLAY\n"
    "Examples: padlark-action key:cmd+c   padlark-action --delay 2 \"key:cmd+shift+21\" mouse:right\n";

// Gives the loop a moment between actions, so that work an action scheduled (a typed text's
// keymap restore, say) is not starved; and lets pending work finish at the end.
void settle(padlark::platform::linux_os::PollLoop& loop, double ms) { loop.run_for(ms); }

}  // namespace

int main(int argc, char** argv) {
    double delay_s = 0;
    const char* display = nullptr;
    int first = 1;
    for (; first < argc; ++first) {
        const char* arg = argv[first];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(arg, "--delay") == 0 || std::strcmp(arg, "--display") == 0) {
            if (first + 1 >= argc) {
                std::fprintf(stderr, "padlark-action: %s needs a value\n%s", arg, kUsage);
                return 2;
            }
            const char* value = argv[++first];
            if (arg[2] == 'd' && arg[3] == 'e') {
                char* end = nullptr;
                errno = 0;
                delay_s = std::strtod(value, &end);
                if (errno || end == value || *end || !std::isfinite(delay_s) || delay_s < 0 || delay_s > 3600) {
                    std::fprintf(stderr, "padlark-action: bad delay \"%s\" (seconds, 0 to 3600)\n", value);
                    return 2;
                }
            } else {
                display = value;
            }
            continue;
        }
        if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(stderr, "padlark-action: unknown option %s\n%s", arg, kUsage);
            return 2;
        }
        break;
    }
    if (first >= argc) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    padlark::platform::linux_os::PollLoop loop;
    padlark::platform::linux_os::LinuxPlatform platform(loop, loop, display);
    if (!platform.has_display()) {
        const char* name = display ? display : std::getenv("DISPLAY");
        if (name && *name)
            std::fprintf(stderr, "padlark-action: can't open the X display \"%s\"\n", name);
        else
            std::fprintf(stderr, "padlark-action: DISPLAY is not set; actions need an X11 session (or Xwayland)\n");
        return 1;
    }
    if (!platform.desktop.can_post_events()) {
        std::fprintf(stderr, "padlark-action: the X server has no XTest extension, so no input can be posted\n");
        return 1;
    }
    platform.install();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (delay_s > 0) settle(loop, delay_s * 1000);
    for (int i = first; i < argc; ++i) {
        padlark_engine_run_action(argv[i]);
        settle(loop, 20);
    }
    return 0;
}
