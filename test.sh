#!/usr/bin/env bash
# Builds Padlark and runs every test, twice: a normal build with warnings as errors, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer (clang) that also runs the fuzz targets.
# Installs what it needs first. Usage: ./test.sh [--quick]   (--quick: the normal build only)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# A compiler cache kept across runs on the same machine; a fresh machine simply fills it.
# NOHASHDIR: a clean clone in another folder still hits what an earlier clone compiled.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" CCACHE_BASEDIR="$PWD" CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}" CCACHE_NOHASHDIR=1
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

# Prefix /usr: the system test installs the Debian package made from this same tree.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPADLARK_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# --- Real desktops: KWin, then GNOME Shell, headless with their portals (one at a time: each
# shell wants both cores). Fails with the reason when a package they need is missing.
python3 tests/real_desktops/run_real_desktops.py --build build
# --- end of the real desktops

if [ "${1:-}" != "--quick" ]; then
  # -O1 with line tables only: sanitizer reports keep file and line, and the build stays quick.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPADLARK_WERROR=ON -DPADLARK_SANITIZE=ON -DPADLARK_FUZZ=ON -DPADLARK_BENCH=OFF
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi

# ---- the real-kernel system test: a Debian guest under qemu (tests/system/, see README) ----
# Builds the guest image once per machine (cached in ~/.cache/padlark-guest) and runs every
# scenario in one boot. Scenarios that check fixes not made yet are run and reported without
# failing the run: tests/system/expected-failures lists them.
# The package scenarios install the Debian package of this build with apt.
rm -f build/padlark_*.deb
(cd build && cpack -G DEB > cpack.log 2>&1) || { tail -20 build/cpack.log; echo "system test: FAIL: cpack could not make the Debian package" >&2; exit 1; }
deb="$(ls build/padlark_*_amd64.deb | head -1)"
expected="$(grep -v '^#' tests/system/expected-failures | paste -sd, - || true)"
tests/system/run-guest.sh --build build --deb "$deb" --expect-fail "$expected"
# ---- end of the system test ----
