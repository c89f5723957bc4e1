// The snapshot run: every settings page rendered with a simulated remote and touch, as
// 760 × 600 PNG files named by page title, without the engine, the tray or a visible window.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace padlark::app {

// The product id in SNAP_PID: an optional sign and digits only, fitting 64 bits; else 614.
int snapshotPid(const char* text);

// The output directory when the arguments (program path included) ask for snapshots: the
// argument after the first "--snapshot" that has one.
std::optional<QString> snapshotDirectory(const QStringList& arguments);

// Runs the snapshot pages on the running event loop and exits the application with status 0
// after the last page. Failures only skip a picture.
void runSnapshots(const QString& directory);

}  // namespace padlark::app
