// The snapshot run: every settings page rendered with a simulated remote and touch, as
// 760 × 600 PNG files named by page title, without the engine, the tray or a visible window.
#pragma once

#include <optional>

#include <QPalette>
#include <QString>
#include <QStringList>

namespace padlark::app {

// The product id in SNAP_PID: an optional sign and digits only, fitting 64 bits; else 614.
int snapshotPid(const char* text);

// The output directory when the arguments (program path included) ask for snapshots: the
// argument after the first "--snapshot" that has one.
std::optional<QString> snapshotDirectory(const QStringList& arguments);

// The palette the pictures are drawn in: SNAP_THEME "dark" gives a dark one, anything else
// (or nothing) keeps the desktop's.
std::optional<QPalette> snapshotPalette(const char* theme);

// Whether a snapshot run must pick the offscreen platform itself: no platform chosen
// (QT_QPA_PLATFORM unset or empty) and no display to draw on (neither DISPLAY nor
// WAYLAND_DISPLAY set). The values are the environment's, null when unset.
bool snapshotNeedsOffscreen(const char* qpaPlatform, const char* display, const char* waylandDisplay);

// Runs the snapshot pages on the running event loop and exits the application after the last
// page: status 0 when every picture was written, 1 when any was not. A picture that cannot be
// written skips only itself, and its path and the reason go to standard error.
void runSnapshots(const QString& directory);

}  // namespace padlark::app
