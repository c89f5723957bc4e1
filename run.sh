#!/usr/bin/env bash
# Runs Padlark. Installs what it needs, builds, and (until the tray application is in place)
# shows the engine at work: a replay of a few touches and button presses on a simulated remote.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target padlark-replay -j"$(nproc)"
for demo in tools/examples/*.script; do
  echo "== $(sed -n '2,4s/^# //p' "$demo" | head -n 1)   ($demo)"
  build/tools/padlark-replay/padlark-replay --debug "$demo"
  echo
done
