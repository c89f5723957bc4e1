# What the guest scenarios share. Sourced by run-in-guest.sh and by each scenario (as root).
# Every wait is bounded; a scenario that finds something wrong calls fail, which prints
# "FAIL: reason" and ends it.
share="${PADLARK_SHARE:?}"
build="${PADLARK_BUILD:-$share/build}"
sout="${PADLARK_SCENARIO_OUT:-/tmp}"
emulator="$build/tests/system/remote_emulator/padlark-remote-emulator"
recorder="$build/tests/system/x_recorder/padlark-x-recorder"
captures="$share/tests/system/captures"
export DISPLAY=:1

mark() { echo "PADLARK-GUEST: $*" > /dev/kmsg; }
step() { echo "step: $*"; }
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; exit 1; }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or the time is up.
wait_until() {
  local limit=$(( $(date +%s%N) + $1 * 1000000000 )); shift
  while ! "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$limit" ] || return 1
    sleep 0.1
  done
}

session_agent_ready() { [ -e "/tmp/padlark-jobs/$1/.ready" ]; }
seat_session() { loginctl show-seat seat0 -p ActiveSession --value; }

# as_user USER NAME COMMAND: runs COMMAND (a shell line) inside USER's login session through its
# agent, in the background. Its output goes to $sout/NAME.out; as_user_wait NAME SECONDS waits
# for it to end and returns its status.
declare -A job_dir
as_user() {
  local user="$1" name="$2"; shift 2
  local dir="/tmp/padlark-jobs/$user"
  rm -f "$dir/$name".*
  printf 'export DISPLAY=:1\necho $$ > %s/%s.pid\nexec %s\n' "$dir" "$name" "$*" > "$dir/$name.tmp"
  chmod 0644 "$dir/$name.tmp"
  mv "$dir/$name.tmp" "$dir/$name.job"
  job_dir[$name]="$dir"
  wait_until 60 test -s "$dir/$name.pid" || fail "the session agent of $user did not start $name"
}
job_pid() { cat "${job_dir[$1]}/$1.pid" 2>/dev/null; }
job_out() { cat "${job_dir[$1]}/$1.out" 2>/dev/null; }
job_rc() { cat "${job_dir[$1]}/$1.rc" 2>/dev/null; }
as_user_wait() {
  wait_until "$2" test -e "${job_dir[$1]}/$1.rc" || return 124
  cp "${job_dir[$1]}/$1.out" "$sout/$1.out" 2>/dev/null
  return "$(job_rc "$1")"
}
stop_job() {
  local pid; pid="$(job_pid "$1")"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait_until 5 test -e "${job_dir[$1]}/$1.rc" || { kill -9 "$pid" 2>/dev/null; sleep 0.2; }
  cp "${job_dir[$1]}/$1.out" "$sout/$1.out" 2>/dev/null
  return 0
}

# The X server and the recorder, started in the seat user's session.
start_x() {
  step "start Xvfb"
  as_user seat xvfb Xvfb :1 -screen 0 1920x1080x24 -nolisten tcp
  wait_until 90 test -S /tmp/.X11-unix/X1 || fail "Xvfb did not start: $(job_out xvfb | tail -2)"
  as_user seat recorder "$recorder"
  wait_until 90 grep -q ready "${job_dir[recorder]}/recorder.out" || fail "the X recorder did not start: $(job_out recorder)"
}
x_events() { cat "${job_dir[recorder]}/recorder.out" 2>/dev/null; }
held_buttons() { runuser -u seat -- env DISPLAY=:1 "$recorder" --buttons | awk '{print $2}'; }

# The emulated remote (root: /dev/uhid is root's), driven through its control FIFO.
start_remote() {
  step "emulate remote $1"
  rm -f /run/padlark-remote.fifo
  "$emulator" --product "$1" --control /run/padlark-remote.fifo > "$sout/remote.log" 2>&1 &
  echo $! > /run/padlark-remote.pid
  wait_until 10 grep -q connected "$sout/remote.log" || fail "the emulator did not start: $(tail -2 "$sout/remote.log")"
}
remote() { echo "$*" > /run/padlark-remote.fifo; }
remote_log() { cat "$sout/remote.log"; }
stop_remote() {
  [ -f /run/padlark-remote.pid ] || return 0
  remote quit 2>/dev/null
  local pid; pid="$(cat /run/padlark-remote.pid)"
  wait_until 5 bash -c "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null
  rm -f /run/padlark-remote.pid
}
# hidraw_of PID: the hidraw node of the emulated remote with that product id.
hidraw_of() {
  local pid_hex; pid_hex=$(printf '%04X' "$1")
  for n in /sys/class/hidraw/hidraw*; do
    case "$(basename "$(readlink -f "$n/device")")" in *:004C:$pid_hex.*) echo "/dev/$(basename "$n")"; return 0;; esac
  done
  return 1
}
# play FILE: plays a record and waits until the emulator has sent all of it.
played_since() { [ "$(grep -c ' played$' "$sout/remote.log")" -gt "$1" ]; }
play() {
  local before; before=$(grep -c ' played$' "$sout/remote.log")
  remote "play $1"
  # The count is read on every try (a command substitution in the arguments would be read once).
  wait_until 30 played_since "$before" || fail "the emulator did not play $1"
}

# Padlark as the seat user, in its session, with its own session bus.
start_padlark() {
  step "start Padlark"
  [ -x "$build/app/padlark" ] || fail "$build/app/padlark is not built"
  install_udev_rule
  as_user seat padlark env QT_QPA_PLATFORM=xcb DISPLAY=:1 PADLARK_DEBUG=1 dbus-run-session -- "$build/app/padlark"
}
stop_padlark() {
  local pid; pid="$(job_pid padlark)"
  [ -n "$pid" ] && pkill -P "$pid" 2>/dev/null
  stop_job padlark
}

install_udev_rule() {
  if ! cmp -s "$share/packaging/70-padlark-remote.rules" /etc/udev/rules.d/70-padlark-remote.rules; then
    cp "$share/packaging/70-padlark-remote.rules" /etc/udev/rules.d/
    udevadm control --reload
  fi
}
remove_udev_rule() { rm -f /etc/udev/rules.d/70-padlark-remote.rules; udevadm control --reload; }

# The Debian package (run-guest.sh --deb) and the voice helper it installs.
helper_unit=quillmere.padlark.voicehelper.service
probe="$build/tests/system/voice_probe/padlark-voice-probe"
helper_pid() { systemctl show -p MainPID --value "$helper_unit"; }
helper_running() { [ "$(systemctl is-active "$helper_unit")" = active ] && [ "$(helper_pid)" -gt 0 ]; }
helper_log() { journalctl -u "$helper_unit" --no-pager -o cat 2>/dev/null | tail -"${1:-3}" | tr '\n' ' '; }
package_installed() { [ "$(dpkg-query -W -f '${Status}' padlark 2>/dev/null)" = "install ok installed" ]; }
# install_package: apt installs the package and starts the helper (as a user turning on the
# remote's microphone would); the package is removed again when the scenario ends.
install_package() {
  local deb="${PADLARK_DEB:-}"
  [ -n "$deb" ] && [ -f "$deb" ] || fail "no package to install (build it with cpack -G DEB and pass --deb to run-guest.sh)"
  step "install $(basename "$deb")"
  apt-get install -y --no-install-recommends "$deb" > "$sout/install.log" 2>&1 ||
    fail "apt could not install the package: $(grep -E '^E:|Depends' "$sout/install.log" | head -3 | tr '\n' ' ')"
  systemctl enable --now "$helper_unit" > "$sout/enable.log" 2>&1 || fail "the helper does not start: $(tail -2 "$sout/enable.log")"
  wait_until 20 helper_running ||
    fail "the helper is not running: $(systemctl status "$helper_unit" --no-pager | tail -3 | tr '\n' ' ')"
}
remove_package() {
  package_installed || return 0
  apt-get remove -y padlark > "$sout/remove.log" 2>&1
}
# The user whose session is active on the seat, and switching the seat to virtual terminal N.
seat_user() { loginctl show-session "$(seat_session)" -p Name --value 2>/dev/null; }
seat_is() { [ "$(seat_user)" = "$1" ]; }
switch_vt() { chvt "$1" || fail "chvt $1 failed"; }

# Ends every job still running and the emulator: the next scenario starts from a clean seat.
cleanup_all() {
  stop_remote
  stop_controller
  remove_package
  seat_is seat || chvt 1
  local f name
  for f in /tmp/padlark-jobs/*/*.pid; do
    [ -e "$f" ] || continue
    name="${f%.pid}"
    [ -e "$name.rc" ] || kill "$(cat "$f")" 2>/dev/null
  done
  sleep 0.5
  for f in /tmp/padlark-jobs/*/*.pid; do
    [ -e "$f" ] || continue
    name="${f%.pid}"
    [ -e "$name.rc" ] || kill -9 "$(cat "$f")" 2>/dev/null
    cp "$name.out" "$sout/" 2>/dev/null
    rm -f "$f"
  done
  true
}
[ -n "${PADLARK_SCENARIO_OUT:-}" ] && trap cleanup_all EXIT

# A virtual Bluetooth controller (hci_vhci through btvirt). About one start in three, the
# controller's first command times out and bluetoothd never sees it; a new start recovers.
controller_seen() { bluetoothctl list 2>/dev/null | grep -q '^Controller'; }
start_controller() {
  step "virtual Bluetooth controller"
  systemctl start bluetooth
  local attempt
  for attempt in 1 2 3 4; do
    btvirt -l1 > "$sout/btvirt.$attempt.log" 2>&1 &
    echo $! > /run/padlark-btvirt.pid
    if wait_until 15 controller_seen; then
      bluetoothctl power on > /dev/null 2>&1
      wait_until 10 sh -c "bluetoothctl show | grep -q 'Powered: yes'" && return 0
    fi
    echo "btvirt start $attempt: bluetoothd saw no powered controller; starting it again"
    stop_controller
  done
  fail "no virtual Bluetooth controller came up in 4 starts"
}
stop_controller() {
  [ -f /run/padlark-btvirt.pid ] || return 0
  local pid; pid="$(cat /run/padlark-btvirt.pid)"
  kill "$pid" 2>/dev/null
  wait_until 5 bash -c "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null
  rm -f /run/padlark-btvirt.pid
}

# X events since a monotonic time in ms, and whether one matches a pattern since $t0.
events_since() { x_events | awk -v t="$1" '$1 > t'; }
x_saw() { events_since "$t0" | grep -q "$1"; }
mono_ms() { "$emulator" --now; }

# ready_remote PID ENABLE: the udev rule, the emulated remote, Xvfb with the recorder and Padlark
# as the seat user, up to Padlark's enable report ENABLE (hex bytes) reaching the remote.
ready_remote() {
  install_udev_rule
  start_remote "$1"
  wait_until 10 hidraw_of "$1" || fail "no hidraw node for product $1"
  start_x
  start_padlark
  step "enable report"
  wait_until 120 grep -q "set-report $2" "$sout/remote.log" ||
    fail "Padlark sent no enable report ($2) in 120 s; Padlark said: $(job_out padlark | tail -3 | tr '\n' ' ')"
  sleep 1  # past the remote's wake-up: the first button report after it appears is ignored
}
