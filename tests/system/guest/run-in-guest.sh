#!/bin/bash
# Runs inside the guest as root (from the image's one-shot unit): prepares what every scenario
# shares (modules, the seat user's session agent, the udev rule) and runs the named scenarios in
# turn, each under its own time limit. Writes OUT/results: one line a scenario,
# "NAME PASS|FAIL SECONDS REASON". Usage: run-in-guest.sh SHARE OUT NAME[,NAME...]
set -u
share="$1"; out="$2"; names="$3"
build_rel="$(tr ' ' '\n' < /proc/cmdline | sed -n 's/^padlark.build=//p' | tail -1)"
deb_rel="$(tr ' ' '\n' < /proc/cmdline | sed -n 's/^padlark.deb=//p' | tail -1)"
export PADLARK_SHARE="$share" PADLARK_OUT="$out" PADLARK_BUILD="$share/${build_rel:-build}"
[ -n "$deb_rel" ] && export PADLARK_DEB="$share/$deb_rel"
. "$share/tests/system/guest/lib.sh"

: > "$out/results"
mark "runner started"
modprobe uhid; modprobe hci_vhci; modprobe uinput
# The agents' common folder must let both users add to it whichever logged in first.
wait_until 300 test -d /tmp/padlark-jobs
chmod 1777 /tmp/padlark-jobs
for u in seat other; do install -d -o "$u" -g "$u" "/tmp/padlark-jobs/$u"; done
# On a loaded host the emulated boot is slow: the login waits for the user's service manager.
if ! wait_until 300 session_agent_ready seat || ! wait_until 60 pgrep -u other -f padlark-session-agent; then
  mark "the seat user's session never came up"
  loginctl list-sessions > "$out/sessions.txt" 2>&1
  ps -ef >> "$out/sessions.txt" 2>&1
  journalctl -b --no-pager > "$out/journal.txt" 2>&1
  for n in ${names//,/ }; do echo "$n FAIL 0 the seat user's login session never came up" >> "$out/results"; done
  exit 1
fi
mark "seat session $(seat_session) active"

for name in ${names//,/ }; do
  script="$share/tests/system/scenarios/$name.sh"
  mkdir -p "$out/$name"
  started=$(date +%s%N)
  if [ ! -f "$script" ]; then
    echo "$name FAIL 0 no scenario $script" >> "$out/results"; continue
  fi
  mark "scenario $name started"
  # A scenario that needs longer (installing a package under emulation) says so in a line
  # "# time-limit: SECONDS".
  limit="$(sed -n 's/^# time-limit: \([0-9]*\)$/\1/p' "$script" | head -1)"
  PADLARK_SCENARIO_OUT="$out/$name" timeout -k 5 "${limit:-${PADLARK_SCENARIO_SECONDS:-180}}" \
    bash "$script" > "$out/$name/log" 2>&1
  rc=$?
  took=$(awk -v a="$started" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
  if [ $rc -eq 0 ]; then
    result="PASS"; reason="$(grep '^ok: ' "$out/$name/log" | tail -1 | cut -c5-)"
  elif [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    result="FAIL"; reason="timed out; last step: $(grep '^step: ' "$out/$name/log" | tail -1 | cut -c7-)"
  else
    result="FAIL"; reason="$(grep '^FAIL: ' "$out/$name/log" | tail -1 | cut -c7-)"
    [ -n "$reason" ] || reason="exit $rc: $(tail -1 "$out/$name/log")"
  fi
  echo "$name $result $took $reason" >> "$out/results"
  mark "scenario $name $result $took s"
  cleanup_all
done
journalctl -b --no-pager > "$out/journal.txt" 2>&1
mark "runner finished"
