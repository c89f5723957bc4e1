// padlark-action: runs action strings on this desktop, the way the remote would, so that an
// action can be tried before it is bound to a button.
//
//     padlark-action [--delay SECONDS] [--display NAME] [--explain] ACTION...
//
// Each action runs in order through the engine and the backend this session calls for (X11, a
// wlroots compositor or the desktop portal); bad actions get the engine's own message on
// standard error and the rest still run.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "engine/padlark_engine.h"
#include "platform/desktop_shell/reported_focus.h"
#include "platform/portal/portal_desktop.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/session_platform.h"

namespace {

constexpr const char* kUsage =
    "usage: padlark-action [--delay SECONDS] [--display NAME] [--explain] ACTION...\n"
    "Runs each action string on this desktop, in order, as a remote would.\n"
    "  --delay SECONDS  wait before the first action (time to bring a window to the front)\n"
    "  --display NAME   post through this X display instead of what the session calls for\n"
    "  --explain        say which way input is posted in this session and why, and which\n"
    "                   application is in front (what per-app rules match)\n"
    "Examples: padlark-action key:cmd+c   padlark-action --delay 2 \"key:cmd+shift+21\" mouse:right\n";

// How long --explain waits for the desktop's shell to say which application is in front.
constexpr int kShellAnswerWaitMs = 2000;

// The portal gives up on an unanswered request by itself; this only guards against a portal
// that never says anything at all.
constexpr int kConsentWaitMs = padlark::platform::portal::PortalDesktop::kAnswerTimeoutMs + 5000;

// How long the tool waits at the end for queued input to reach the desktop.
constexpr int kDrainWaitMs = 10000;

// Runs the event loop for a while, so that work an action scheduled (a typed text's keymap
// restore, the portal's answers) is not starved; and lets pending work finish at the end.
void settle(double ms) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void explain(padlark::platform::qt::SessionPlatform& session) {
    const auto& f = session.facts();
    std::printf("backend: %s\n", padlark::platform::linux_os::backend_name(session.choice().backend));
    std::printf("reason: %s\n", session.choice().reason.c_str());
    std::printf("session type: %s\n", f.session_type.empty() ? "(XDG_SESSION_TYPE not set)" : f.session_type.c_str());
    // Explaining asks nothing: through the portal, what it granted so far (or why not).
    if (const auto* portal = session.portal_desktop())
        std::printf("can post input: %s\n", qPrintable(portal->permission()));
    else
        std::printf("can post input: %s\n", session.desktop().can_post_events() ? "yes" : "no");
    // The desktop's shell answers over the bus: give it a moment.
    if (const auto* shell = session.reported_focus())
        for (int waited = 0; !shell->settled() && waited < kShellAnswerWaitMs; waited += 50) settle(50);
    std::printf("frontmost app from: %s\n", session.describe_workspace().c_str());
    char app[256];
    if (session.workspace().frontmost_app(app, sizeof app))
        std::printf("frontmost app: %s\n", app);
    else
        std::printf("frontmost app: (none known)\n");
}

}  // namespace

int main(int argc, char** argv) {
    double delay_s = 0;
    const char* display = nullptr;
    bool want_explain = false;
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
        if (std::strcmp(arg, "--explain") == 0) {
            want_explain = true;
            continue;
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
    if (first >= argc && !want_explain) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    padlark::platform::qt::QtMainQueue queue;
    padlark::platform::qt::SessionOptions options;
    options.x_display = display;
    options.prefer_x11 = display != nullptr;
    padlark::platform::qt::SessionPlatform session(queue, queue, options);
    if (want_explain) explain(session);
    if (first >= argc) return 0;

    using padlark::platform::linux_os::SessionBackend;
    if (session.choice().backend == SessionBackend::None) {
        const char* x = display ? display : std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if (display)
            std::fprintf(stderr, "padlark-action: can't open the X display \"%s\"\n", display);
        else if (std::getenv("PADLARK_BACKEND") || session.facts().wayland_display)
            std::fprintf(stderr, "padlark-action: %s\n", session.choice().reason.c_str());
        else if (x && *x)
            std::fprintf(stderr, "padlark-action: can't open the X display \"%s\"\n", x);
        else if (!(wl && *wl))
            std::fprintf(stderr, "padlark-action: DISPLAY is not set and there is no Wayland session; actions "
                                 "need a desktop session\n");
        return 1;
    }
    if (auto* portal = session.portal_desktop(); portal && !portal->can_post_events()) {
        // The desktop may ask the user first; the answer comes while the loop runs.
        if (portal->state() != padlark::platform::portal::PortalDesktop::State::Starting) portal->request_permission();
        if (portal->state() == padlark::platform::portal::PortalDesktop::State::Starting)
            std::fprintf(stderr, "padlark-action: waiting for the desktop to allow remote control...\n");
        QEventLoop wait;
        QObject::connect(portal, &padlark::platform::portal::PortalDesktop::stateChanged, &wait, [&wait, portal] {
            if (portal->state() != padlark::platform::portal::PortalDesktop::State::Starting) wait.quit();
        });
        QTimer::singleShot(kConsentWaitMs, &wait, &QEventLoop::quit);
        if (portal->state() == padlark::platform::portal::PortalDesktop::State::Starting) wait.exec();
    }
    if (!session.desktop().can_post_events()) {
        if (session.choice().backend == SessionBackend::X11)
            std::fprintf(stderr, "padlark-action: the X server has no XTest extension, so no input can be posted\n");
        else
            std::fprintf(stderr, "padlark-action: this session does not let Padlark post input (%s)\n",
                         session.portal_desktop() ? qPrintable(session.portal_desktop()->permission())
                                                  : session.describe().c_str());
        return 1;
    }
    session.install();

    if (delay_s > 0) settle(delay_s * 1000);
    for (int i = first; i < argc; ++i) {
        padlark_engine_run_action(argv[i]);
        settle(20);
    }
    if (first < argc) settle(100);
    // Input through the portal travels one call at a time: let what is queued arrive.
    if (auto* portal = session.portal_desktop()) portal->drain(kDrainWaitMs);
    return 0;
}
