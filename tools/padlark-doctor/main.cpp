// padlark-doctor: checks, one line each, what a remote needs on this machine, and says what
// fixes each problem. Exit status 0 only when every check passes.
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/setup_checks.h"
#include "platform/linux/setup_probes.h"
#include "platform/linux/udev_directory.h"
#include "platform/qt/bluez_probe.h"

namespace {

const char* const kHelp =
    "usage: padlark-doctor [--no-wait] [--seconds N]\n"
    "\n"
    "Checks what a remote needs on this machine and prints one line per check: OK, or the\n"
    "problem and the command that fixes it. The checks: the desktop session and whether input\n"
    "can be posted; the Bluetooth service and controller; each known remote paired and\n"
    "connected, its input and hidraw nodes present and open to you, its enable report\n"
    "accepted; touch reports and button presses arriving (you are asked to touch the pad and\n"
    "press a button; N seconds each, default 6; --no-wait skips these two); the voice helper,\n"
    "the speech model and the sound source.\n"
    "\n"
    "Quit Padlark first: while it runs it holds the remote's buttons.\n"
    "Exit status: 0 when every check passes, 1 otherwise, 2 for bad arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    // Waiting for touches and presses is on by default only when standard input is a terminal;
    // --no-wait turns it off.
    bool interactive = ::isatty(0) != 0;
    long seconds = 6;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--no-wait")) {
            interactive = false;
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtol(argv[++i], &end, 10);
            // A non-empty *end rejects trailing text such as "6s"; an empty value parses as 0 and
            // fails the lower bound. The cap of 120 keeps listen_ms at most 120000.
            if (*end || seconds < 1 || seconds > 120) {
                std::fprintf(stderr, "padlark-doctor: --seconds needs a whole number from 1 to 120\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "padlark-doctor: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    // It is created only after the arguments are accepted, so --help and bad arguments exit
    // without it.
    QCoreApplication app(argc, argv);  // for the D-Bus connection

    padlark::platform::linux_os::UdevDirectory devices;
    padlark::setup::SystemNodeProbe nodes;
    padlark::setup::BluezProbe bluetooth;
    padlark::setup::EnvironmentSessionProbe session;
    padlark::setup::SystemctlServiceProbe services;
    padlark::setup::SystemFileProbe files;
    padlark::setup::PulseAudioProbe audio;
    // Without readable udev, the device seam is passed as null, and the other checks still run.
    padlark::setup::Seams seams{devices.available() ? &devices : nullptr, &nodes, &bluetooth, &session,
                                &services, &files, &audio};

    padlark::setup::Options options;
    options.interactive = interactive;
    // The wait per step in milliseconds: the default of 6 gives 6000.
    options.listen_ms = static_cast<int>(seconds * 1000);
    options.voice_helper_path = PADLARK_VOICE_HELPER;
    // Each prompt is flushed at once, so the request to touch the pad shows before the wait even
    // when output is piped.
    options.prompt = [](const std::string& text) {
        std::printf(">>> %s\n", text.c_str());
        std::fflush(stdout);
    };

    // The udev problem has no result of its own, so it is printed here and counted against the
    // outcome below.
    if (!devices.available()) std::printf("PROBLEM  Devices: udev cannot be read, so no remote can be found\n");
    const auto results = padlark::setup::run_checks(seams, options);
    for (const auto& r : results) std::printf("%s\n", padlark::setup::format_result(r).c_str());
    const bool ok = devices.available() && padlark::setup::all_ok(results);
    std::printf(ok ? "\nEverything is ready.\n" : "\nSome checks failed; the lines above say how to fix them.\n");
    // Status 1 covers both a failed check and unreadable udev.
    return ok ? 0 : 1;
}
