#!/usr/bin/env bash
# Runs Padlark: installs what it needs, builds, and starts it in the tray. Where no display is
# available it says so and renders the settings pages into ./snapshots instead.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target padlark -j"$(nproc)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting Padlark in the tray. Open its menu for Settings…, or run ./run.sh again to show them."
  exec build/app/padlark
fi

echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so Padlark cannot"
echo "show its tray icon here. Rendering pictures of its settings pages instead..."
mkdir -p snapshots
QT_QPA_PLATFORM=offscreen build/app/padlark --snapshot snapshots
echo "Done: the settings pages are in $(pwd)/snapshots/ (General.png, Pointer.png, Taps.png, ...)."
echo "Set SNAP_PID=788 to picture the second-generation remote."
