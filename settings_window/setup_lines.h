// The General page's setup lines: what this computer is missing for the remote to work, said in
// plain words, each with the one thing that can fix it (or, where nothing on the screen can,
// what to do instead). Pure: the facts are gathered elsewhere (setup_facts.h), and the fixes are
// carried out by whoever shows the lines.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace padlark::ui {

// What Padlark found out about the session and the remote.
struct SetupFacts {
    enum class Session { none, x11, wayland };
    Session session = Session::none;
    QString display;           // $DISPLAY or $WAYLAND_DISPLAY, as found
    bool canPost = false;      // input can be posted now (the X display with XTest, or the portal/protocols)
    bool displayOpens = true;  // X11: the display could be opened
    bool hasXTest = true;      // X11: the display offers XTest
    bool portalRunning = true;  // Wayland: the desktop portal answers on the session bus
    bool portalAsksPerLogin = false;  // input goes through a portal that cannot keep the permission
    QStringList connected;     // names of the connected remotes
    QStringList remoteNodes;   // the remotes' device files found (/dev/hidraw3, ...)
    QStringList closedNodes;   // those of them this user cannot open
    // GNOME on Wayland: Padlark's Shell extension, through which per-app rules see the front app.
    enum class ShellExtension { notNeeded, missing, installed, running };
    ShellExtension shellExtension = ShellExtension::notNeeded;
};

// What a line's button does.
enum class SetupFix {
    none,
    startPortal,        // start the desktop portal's user service
    allowInput,         // ask the desktop (its portal) to let Padlark post input
    openBluetooth,      // open the desktop's Bluetooth settings
    copyCommand,        // put the line's command on the clipboard
    installShellExtension,  // install Padlark's GNOME Shell extension for this user
};

struct SetupLine {
    QString title;
    QString detail;        // what is wrong, or what works
    bool ok = false;
    QString button;        // empty: no button
    SetupFix fix = SetupFix::none;
    QString command;       // the command the line names, when it names one
    QString fixDone;       // shown in place of the detail after the fix was carried out
    QString fixFailed;     // shown in place of the detail when the fix could not be carried out
};

// The command that installs access to the remote's device files after the udev rule is in place.
QString reloadRulesCommand();
// The commands that start the desktop portal by hand.
QString startPortalCommand();

// The lines, in this order: posting input, the remote, access to its device files (only when
// its device files were found), the GNOME Shell extension (only where it is needed).
std::vector<SetupLine> setupLines(const SetupFacts& facts);

}  // namespace padlark::ui
