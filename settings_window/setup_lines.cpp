/*
 * Turns a SetupFacts into the General page's setup lines. The input and remote lines always come
 * first, the access line is added only when device files were found, and the shell extension line
 * comes last unless it isn't needed. A line is either ok with a detail, or carries a detail plus a
 * button, a fix kind, an optional command and texts for when the fix is done or fails. Building
 * lines only reads the facts; the fixes run through SetupFixer.
 */
#include "settings_window/setup_lines.h"

#include "settings_window/shell_extension_line.h"

namespace padlark::ui {

// Reloads udev rules and re-triggers hidraw and input devices; the access line shows this text as
// is.
QString reloadRulesCommand() {
    return QStringLiteral(
        "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw "
        "--subsystem-match=input");
}

// The same command that SystemSetupFixer::startPortal runs, shown so the user can run it by hand.
QString startPortalCommand() { return QStringLiteral("systemctl --user start xdg-desktop-portal.service"); }

namespace {

SetupLine inputLine(const SetupFacts& f) {
    SetupLine line;
    line.title = QStringLiteral("Pressing keys and moving the pointer");
    // Posting rights end the diagnosis; the only addition is the per-login note for portal
    // desktops.
    if (f.canPost) {
        line.ok = true;
        line.detail = QStringLiteral("Padlark can press keys and move the pointer for you.");
        if (f.portalAsksPerLogin) line.detail += QStringLiteral(" This desktop asks again at your next login.");
        return line;
    }
    // Without posting rights, the explanation depends on the session kind that gatherSetupFacts
    // found.
    switch (f.session) {
        case SetupFacts::Session::none:
            line.detail = QStringLiteral(
                "No desktop session found: neither DISPLAY nor WAYLAND_DISPLAY is set. Start Padlark from your "
                "desktop, not from a text console or a remote shell.");
            break;
        case SetupFacts::Session::x11:
            // The X branch reports the first check that failed, in order: the display opens, XTest
            // is present, and otherwise the server refuses. A missing display name shows as "(none
            // named)".
            if (!f.displayOpens)
                line.detail = QStringLiteral("Padlark can't open the X display %1. Start Padlark from within your "
                                             "desktop session.")
                                  .arg(f.display.isEmpty() ? QStringLiteral("(none named)") : f.display);
            else if (!f.hasXTest)
                line.detail = QStringLiteral(
                    "This X display has no XTest extension, which Padlark uses to press keys and move the pointer. "
                    "Turn XTEST on in the X server's configuration and log in again.");
            else
                line.detail = QStringLiteral("The X display refuses the keys and pointer motion Padlark posts.");
            break;
        case SetupFacts::Session::wayland:
            // Portal not running: offer startPortal, and put the manual command in the failure
            // text as a fallback.
            if (!f.portalRunning) {
                line.detail = QStringLiteral(
                    "This desktop lets Padlark press keys only through its remote-control service, and that "
                    "service (xdg-desktop-portal) isn't running.");
                line.button = QStringLiteral("Start Portal");
                line.fix = SetupFix::startPortal;
                line.command = startPortalCommand();
                line.fixDone = QStringLiteral("Starting the portal…");
                line.fixFailed = QStringLiteral(
                                     "The portal didn't start. Check that xdg-desktop-portal and your desktop's "
                                     "portal backend are installed, then run: %1")
                                     .arg(line.command);
            } else {
                // Portal running but permission missing: offer allowInput, which asks the desktop
                // for permission.
                line.detail = QStringLiteral(
                    "The desktop hasn't allowed Padlark to control the keyboard and pointer.");
                if (f.portalAsksPerLogin)
                    line.detail += QStringLiteral(
                        " This desktop asks once per login: it shows its request the first time Padlark "
                        "needs the keyboard or pointer.");
                line.button = QStringLiteral("Allow…");
                line.fix = SetupFix::allowInput;
                line.fixDone = QStringLiteral("Answer the desktop's request for remote control to let Padlark in.");
                line.fixFailed = QStringLiteral(
                    "The desktop didn't show its request. Quit Padlark, start it again and accept the desktop's "
                    "request for remote control.");
            }
            break;
    }
    return line;
}

SetupLine remoteLine(const SetupFacts& f) {
    SetupLine line;
    line.title = QStringLiteral("Remote");
    // Any connected remote makes the line ok, with names joined by commas, as in "A, B connected."
    if (!f.connected.isEmpty()) {
        line.ok = true;
        line.detail = f.connected.join(QStringLiteral(", ")) + QStringLiteral(" connected.");
        return line;
    }
    // Without device files the remote reads as unpaired. With them but nothing connected, the text
    // points to the access line, which setupLines adds exactly in that case.
    line.detail = f.remoteNodes.isEmpty()
                      ? QStringLiteral("No remote is paired and connected. Pair it in your Bluetooth settings, then "
                                       "press a button on it to wake it.")
                      : QStringLiteral("The remote is paired, but Padlark can't use it yet (see below).");
    // The Bluetooth fix is offered only when no device files were found.
    if (f.remoteNodes.isEmpty()) {
        line.button = QStringLiteral("Bluetooth Settings…");
        line.fix = SetupFix::openBluetooth;
        line.command = QStringLiteral("bluetoothctl");
        line.fixDone = QStringLiteral("Pair the remote in the Bluetooth settings, then press a button on it to wake it.");
        line.fixFailed = QStringLiteral(
            "No Bluetooth settings program is installed. Pair from a terminal: run bluetoothctl, then "
            "\u201Cscan on\u201D, and \u201Cpair\u201D, \u201Ctrust\u201D and \u201Cconnect\u201D with the "
            "remote's address.");
    }
    return line;
}

SetupLine accessLine(const SetupFacts& f) {
    SetupLine line;
    line.title = QStringLiteral("Access to the remote");
    // No closed device files means access is fine and no fix is needed.
    if (f.closedNodes.isEmpty()) {
        line.ok = true;
        line.detail = QStringLiteral("Padlark can open the remote's device files.");
        return line;
    }
    line.command = reloadRulesCommand();
    // Lists the closed files, joined by commas, then the reload command to run.
    line.detail = QStringLiteral(
                      "Padlark isn't allowed to open %1, the remote's device files. Padlark's udev rule gives the "
                      "person at the computer access; with Padlark installed, load it with: %2")
                      .arg(f.closedNodes.join(QStringLiteral(", ")), line.command);
    line.button = QStringLiteral("Copy Command");
    line.fix = SetupFix::copyCommand;
    // Both outcome texts repeat the command, so the user can run it whether or not copying worked.
    line.fixDone = QStringLiteral("Copied. Paste it into a terminal and run it: %1").arg(line.command);
    line.fixFailed = QStringLiteral("Couldn't reach the clipboard. Run: %1").arg(line.command);
    return line;
}

}  // namespace

// The order is fixed: input, remote, then access, then the shell extension line.
std::vector<SetupLine> setupLines(const SetupFacts& facts) {
    std::vector<SetupLine> lines{inputLine(facts), remoteLine(facts)};
    if (!facts.remoteNodes.isEmpty()) lines.push_back(accessLine(facts));
    if (facts.shellExtension != SetupFacts::ShellExtension::notNeeded)
        lines.push_back(shellExtensionLine(facts.shellExtension));
    return lines;
}

}  // namespace padlark::ui
