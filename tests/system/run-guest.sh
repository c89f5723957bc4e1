#!/usr/bin/env bash
# Boots the Debian guest under qemu (software emulation), shares this source tree and its build
# in through 9p, runs the named scenarios there (default: every tests/system/scenarios/*.sh) in
# one boot, and prints one line a scenario: "NAME PASS|FAIL SECONDS REASON". Exit status 0 only
# when every scenario passed. A machine that lacks what the guest needs fails with the reason.
#
#   tests/system/run-guest.sh [--build DIR] [--deb FILE] [--expect-fail NAME,...] [SCENARIO...]
#
# FILE is the Debian package (cpack -G DEB) the package scenarios install; it must lie inside
# the source tree too.
# DIR (default build/) must lie inside the source tree and hold the built programs. The serial
# console log and the guest's results are kept in DIR/system-test/ when something failed.
# PADLARK_GUEST_IMAGE=DIR boots an image built before instead of the current one.
# Scenarios named by --expect-fail are run and reported, and their failure does not fail the run.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="$src/build"
expect_fail=","
deb=""
scenarios=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --deb) deb="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
    --expect-fail) expect_fail=",$2,"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) scenarios+=("$1"); shift ;;
  esac
done
case "$build" in "$src"/*) ;; *) echo "system test: FAIL: the build tree $build is not inside $src" >&2; exit 1 ;; esac
case "$deb" in ""|"$src"/*) ;; *) echo "system test: FAIL: the package $deb is not inside $src" >&2; exit 1 ;; esac
if [ ${#scenarios[@]} -eq 0 ]; then
  for f in "$src"/tests/system/scenarios/*.sh; do scenarios+=("$(basename "$f" .sh)"); done
fi

die() { echo "system test: FAIL: $*" >&2; exit 1; }
command -v qemu-system-x86_64 >/dev/null || die "qemu-system-x86_64 is missing (scripts/install-deps.sh installs qemu-system-x86)"
# Padlark and its tools are checked by the scenarios that use them.
for p in tests/system/remote_emulator/padlark-remote-emulator tests/system/x_recorder/padlark-x-recorder; do
  [ -x "$build/$p" ] || die "$build/$p is not built"
done

started=$(date +%s)
if [ -n "${PADLARK_GUEST_IMAGE:-}" ]; then
  image="$PADLARK_GUEST_IMAGE"  # an image built before, e.g. while trying a change to the scenarios
else
  image="$("$src/tests/system/image/build-image.sh" | tail -1)" || die "the guest image could not be built (see above)"
fi
[ -f "$image/ready" ] || die "the guest image could not be built (see above)"
image_seconds=$(( $(date +%s) - started ))

out="$build/system-test"
rm -rf "$out"; mkdir -p "$out/guest"
names="$(IFS=,; echo "${scenarios[*]}")"
# The boot, then each scenario's own limit (run-in-guest.sh) and a little for its cleanup.
limit=240
for name in "${scenarios[@]}"; do
  own="$(sed -n 's/^# time-limit: \([0-9]*\)$/\1/p' "$src/tests/system/scenarios/$name.sh" 2>/dev/null | head -1)"
  limit=$(( limit + ${own:-180} + 20 ))
done
echo "system test: booting the guest for ${#scenarios[@]} scenario(s), at most ${limit} s" >&2
boot_started=$(date +%s)
set +e
timeout -k 10 "$limit" qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -smp 2 -m 2G \
  -nographic -no-reboot -nic none -monitor none -serial "file:$out/console.log" \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "console=ttyS0 root=/dev/vda rw panic=-1 padlark.share=$src padlark.build=${build#$src/} padlark.deb=${deb#$src/} padlark.scenarios=$names" \
  -drive "file=$image/rootfs.img,format=raw,if=virtio,snapshot=on" \
  -virtfs "local,path=$src,mount_tag=share,security_model=none,id=share" \
  -virtfs "local,path=$out/guest,mount_tag=out,security_model=none,id=out" < /dev/null > "$out/qemu.log" 2>&1
qemu_rc=$?
set -e
boot_seconds=$(( $(date +%s) - boot_started ))
booted="$(sed -n 's/.*PADLARK-GUEST: booted \([0-9.]*\).*/\1/p' "$out/console.log" | head -1)"
echo "system test: image ready in ${image_seconds} s; guest ran ${boot_seconds} s (qemu status $qemu_rc); runner started at ${booted:-?} s of guest uptime" >&2

failed=0
for name in "${scenarios[@]}"; do
  line="$(grep "^$name " "$out/guest/results" 2>/dev/null | tail -1 || true)"
  [ -n "$line" ] || line="$name FAIL 0 no result: the guest did not run it to the end (console log: $out/console.log)"
  case "$line" in
    "$name PASS"*) ;;
    *) if [[ "$expect_fail" == *",$name,"* ]]; then line="$line (expected to fail for now)"; else failed=1; fi ;;
  esac
  echo "$line"
done
if [ $failed -eq 0 ]; then
  echo "system test: every scenario passed" >&2
else
  echo "system test: failures; the console log and each scenario's files are in $out" >&2
fi
exit $failed
