#!/usr/bin/env bash
# The host side of the guest's latency figure: the captures the guest plays through /dev/uhid,
# played instead through a socket pair into Padlark's hidraw path on this machine
# (padlark-host-remote), under a private Xvfb of the guest's size, recorded by the same X
# recorder and reduced by the same rule (tests/system/latency.sh): for each motion event of the
# drag, the time since the last report sent before it. Prints one line a run:
# "host genN run K: median M ms over E motion events". Run it by hand beside the guest scenarios
# gen1_remote_input and gen2_remote_input, which print the guest's figure.
#
#   tests/system/host-latency.sh [--build DIR] [--runs N] [--keep DIR] GEN   (GEN 1 or 2)
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="$src/build"
runs=1
keep=""
while [ $# -gt 1 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    *) break ;;
  esac
done
gen="${1:-}"
case "$gen" in
  1) pid=614 ;;
  2) pid=788 ;;
  *) echo "usage: $0 [--build DIR] [--runs N] [--keep DIR] GEN   (GEN 1 or 2)" >&2; exit 2 ;;
esac
die() { echo "host latency: FAIL: $*" >&2; exit 1; }
player="$build/tests/system/host_remote/padlark-host-remote"
recorder="$build/tests/system/x_recorder/padlark-x-recorder"
[ -x "$player" ] || die "$player is not built"
[ -x "$recorder" ] || die "$recorder is not built"
command -v Xvfb > /dev/null || die "Xvfb is missing (scripts/install-deps.sh installs xvfb)"
. "$src/tests/system/latency.sh"
captures="$src/tests/system/captures"

work="$(mktemp -d /tmp/padlark-host-latency.XXXXXX)"
xvfb_pid=""; recorder_pid=""
finish() {
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  wait 2> /dev/null
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/; fi
  rm -rf "$work"
}
trap finish EXIT

# wait_for SECONDS COMMAND...: bounded, polling every 0.1 s.
wait_for() {
  local limit=$(( $(date +%s) + $1 )); shift
  until "$@" > /dev/null 2>&1; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.1
  done
}

for run in $(seq "$runs"); do
  out="$work/run$run"; mkdir -p "$out"
  # A display of its own (Xvfb picks a free number and says which): the guest's screen size.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$out/display" > "$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 30 test -s "$out/display" || die "Xvfb did not start: $(tail -2 "$out/xvfb.log")"
  export DISPLAY=":$(head -1 "$out/display")"
  "$recorder" > "$out/recorder.out" 2>&1 &
  recorder_pid=$!
  wait_for 30 grep -q ready "$out/recorder.out" || die "the X recorder did not start: $(cat "$out/recorder.out")"

  # As in the guest: a tap, half a second, then the drag, with Padlark's debug lines on.
  PADLARK_DEBUG=1 "$player" --product "$pid" --gap 500 "$captures/gen${gen}_tap.capture" \
    "$captures/gen${gen}_drag.capture" > "$out/remote.log" 2> "$out/remote.err" ||
    die "padlark-host-remote failed: $(tail -2 "$out/remote.err")"
  sleep 0.2
  t0="$(awk -v f="gen${gen}_drag.capture" '$2 == "play" && index($3, f) { print $1; exit }' "$out/remote.log")"
  [ -n "$t0" ] || die "the drag was not played (see $out/remote.log)"
  awk -v t="$t0" '$1 > t && $2 == "motion"' "$out/recorder.out" > "$out/motion.txt"
  [ -s "$out/motion.txt" ] || die "the drag moved no pointer: $(tail -3 "$out/recorder.out" | tr '\n' ';')"
  dx=$(awk 'NR == 1 { x0 = $4 } { x = $4 } END { print x - x0 }' "$out/motion.txt")
  [ "$dx" -gt 50 ] || die "a drag to the right moved the pointer by $dx px"
  awk '$2 == "sent" { print $1 }' "$out/remote.log" > "$out/sent.txt"
  motion_latencies "$out/sent.txt" "$out/motion.txt" > "$out/latency.txt"
  echo "host gen$gen run $run: $(latency_median "$out/latency.txt") (drag $dx px)"

  kill "$recorder_pid" "$xvfb_pid" 2> /dev/null; wait 2> /dev/null || true
  recorder_pid=""; xvfb_pid=""
done
