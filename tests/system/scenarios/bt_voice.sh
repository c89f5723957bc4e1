# time-limit: 600
# The remote's voice, and only the remote's, over a real Bluetooth stack: four virtual
# controllers on one emulated bus (btvirt -l4); hci1 plays the remote (BlueZ presents it with the
# remote's vendor and product id), hci0 is the computer's and connects to it over LE, hci2 is a
# device that is not a remote, and hci3 is a second adapter of the computer's, which it links to.
# Voice frames of
# recorded speech sent as attribute notifications on the remote's link reach the seat user's
# client byte for byte through the helper the package installed; the same bytes on another
# L2CAP channel, another attribute or from the other device reach nobody, and the helper counts
# them as dropped.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
peer="$build/tests/system/bt_peer/padlark-bt-peer"
speech="$share/tests/system/captures/remote-speech.frames"
[ -x "$probe" ] || fail "$probe is not built"
[ -x "$peer" ] || fail "$peer is not built"
seat_is seat || fail "the seat user's session is not the active one (seat user: $(seat_user))"
install_package

step "BlueZ presents its controllers as a remote (vendor 004C, product 0266)"
cp /etc/bluetooth/main.conf "$sout/main.conf.orig"
sed -i 's/^#*[[:space:]]*DeviceID[[:space:]]*=.*/DeviceID = bluetooth:004C:0266:0001/' /etc/bluetooth/main.conf
grep -q '^DeviceID = bluetooth:004C:0266:0001' /etc/bluetooth/main.conf || fail "main.conf has no DeviceID line to set"
# btmon records what each controller sends and receives, one file a controller (read them with
# btmon -r), for finding out which side dropped what when a stage fails.
monitors=()
for i in 0 1 2 3; do
  btmon -i "hci$i" -w "/run/padlark-hci$i.btsnoop" > /dev/null 2>&1 &
  monitors+=($!)
done
bluetoothctl_pid=""
restore_bluez() {
  [ -n "$bluetoothctl_pid" ] && { exec 7>&-; kill "$bluetoothctl_pid" 2> /dev/null; rm -f /run/padlark-bluetoothctl.in; }
  kill "${monitors[@]}" 2> /dev/null
  # Written to local files while running (the share is slow) and kept once complete.
  sleep 0.5; for i in 0 1 2 3; do mv "/run/padlark-hci$i.btsnoop" "$sout/hci$i.btsnoop" 2> /dev/null; done
  journalctl -u bluetooth --no-pager -o short-monotonic > "$sout/bluetoothd.log" 2>&1
  cp "$sout/main.conf.orig" /etc/bluetooth/main.conf; systemctl restart bluetooth
}
trap 'cleanup_all; restore_bluez' EXIT
systemctl restart bluetooth

step "four virtual controllers"
# hciconfig talks to the kernel directly and prints without a terminal.
address_of() { hciconfig "hci$1" 2>/dev/null | awk '/BD Address:/ { print $3; exit }'; }
# Waits take functions: a command substitution in wait_until's arguments would be read once.
has_address() { [ -n "$(address_of "$1")" ]; }
# About one start in three a controller's first command times out and BlueZ never takes it on:
# ready means BlueZ shows it powered.
powered() { busctl get-property org.bluez "/org/bluez/hci$1" org.bluez.Adapter1 Powered 2>/dev/null | grep -q true; }
all_up() { powered 0 && powered 1 && powered 3; }
adapter_known() { busctl get-property org.bluez "/org/bluez/hci$1" org.bluez.Adapter1 Address > /dev/null 2>&1; }
adapters_known() { adapter_known 0 && adapter_known 1 && adapter_known 3; }
up=0
for attempt in 1 2 3 4; do
  btvirt -l4 > "$sout/btvirt.$attempt.log" 2>&1 &
  echo $! > /run/padlark-btvirt.pid
  if wait_until 15 has_address 3 && wait_until 15 adapters_known; then
    for i in 0 1 3; do
      powered "$i" || busctl set-property org.bluez "/org/bluez/hci$i" org.bluez.Adapter1 Powered b true > /dev/null 2>&1
    done
    wait_until 10 all_up && { up=1; break; }
  fi
  echo "btvirt start $attempt: the controllers did not come up; starting it again"
  { ls /sys/class/bluetooth; hciconfig -a; busctl tree org.bluez; } > "$sout/controllers.$attempt.txt" 2>&1
  stop_controller
done
[ $up = 1 ] || fail "btvirt -l4 gave no four controllers (three powered in BlueZ) in 4 starts"
computer="$(address_of 0)"; remote_addr="$(address_of 1)"; stranger="$(address_of 2)"; second="$(address_of 3)"
echo "computer $computer and $second, remote $remote_addr, stranger $stranger"

step "the computer connects to the remote over LE"
link_handle() { hcitool -i "$1" con 2>/dev/null | awk -v a="$2" '$3 == a { for (i = 1; i < NF; i++) if ($i == "handle") print $(i + 1); exit }'; }
linked() { [ -n "$(link_handle "$1" "$2")" ]; }
# BlueZ makes the link itself (a link nobody holds is dropped by the kernel within seconds):
# hci0 scans until it has seen the remote, then connects, as a paired remote's computer would.
device="/org/bluez/hci0/dev_${remote_addr//:/_}"
# A property read (introspecting any path under BlueZ's tree succeeds, device or not).
device_seen() { busctl get-property org.bluez "$device" org.bluez.Device1 Address > /dev/null 2>&1; }
bluetoothctl_ready() { grep -q 'Agent registered' "$sout/bluetoothctl.log"; }
# bluetoothctl takes its commands from a FIFO the scenario keeps open, and runs to the end.
rm -f /run/padlark-bluetoothctl.in; mkfifo /run/padlark-bluetoothctl.in
bluetoothctl < /run/padlark-bluetoothctl.in > "$sout/bluetoothctl.log" 2>&1 &
bluetoothctl_pid=$!
exec 7> /run/padlark-bluetoothctl.in
wait_until 20 bluetoothctl_ready || fail "bluetoothctl did not start: $(tail -3 "$sout/bluetoothctl.log" | tr '\n' ' ')"
# The controllers speak the extended advertising commands, and BlueZ scans and connects with
# them; the emulated controllers show an extended scan only extended advertising. So the remote
# advertises through the kernel's advertising manager (which then uses the extended commands),
# not with the legacy ones: connectable, with the flags a scan looks for (LE general
# discoverable, no BR/EDR). An emulated controller reports an advertiser once, when the scan or
# the advertising starts, and the kernel passes a report on only once its discovery is under
# way, so the remote starts advertising (again) while the computer's discovery runs, until the
# computer has seen it.
discovering() { busctl get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Discovering 2>/dev/null | grep -q true; }
# btmgmt prints nothing without a terminal; its exit status says whether the kernel took it.
advertise() {
  btmgmt --index 1 rm-adv 1 > /dev/null 2>&1
  btmgmt --index 1 add-adv -c -d 020106 1 >> "$sout/advertising.log" 2>&1 ||
    fail "hci1 does not advertise: btmgmt add-adv failed (status $?)"
}
echo "select $computer" >&7
# On a loaded machine the emulated guest can be slow enough for a connection attempt to lapse:
# the whole of finding and connecting is tried again then.
for attempt in 1 2 3; do
  echo "scan le" >&7
  for try in 1 2 3 4 5 6 7 8; do
    wait_until 20 discovering || continue
    advertise
    wait_until 3 device_seen && break
    echo "the computer's scan did not see the remote's advertising (try $try)"
  done
  device_seen || fail "a scan on hci0 did not find $remote_addr: $(tail -3 "$sout/bluetoothctl.log" | tr '\n' ' ')"
  echo "scan off" >&7; echo "connect $remote_addr" >&7
  wait_until 30 linked hci1 "$computer" && break
  echo "no link to the remote 30 s after connecting (attempt $attempt): $(tail -2 "$sout/bluetoothctl.log" | tr '\n' ' ')"
  echo "disconnect $remote_addr" >&7
  sleep 2
done
linked hci1 "$computer" || fail "hci1 shows no link to $computer: $(hcitool -i hci1 con | tr '\n' ' '); bluetoothctl: $(tail -3 "$sout/bluetoothctl.log" | tr '\n' ' ')"
wait_until 10 linked hci0 "$remote_addr" || fail "hci0 shows no link to $remote_addr"
remote_side="$(link_handle hci1 "$computer")"
echo "link: handle $(link_handle hci0 "$remote_addr") on hci0, $remote_side on hci1"
modalias() { busctl get-property org.bluez "$device" org.bluez.Device1 Modalias 2>/dev/null; }
wait_until 60 sh -c "busctl get-property org.bluez $device org.bluez.Device1 Modalias 2>/dev/null | grep -qi 'v004Cp0266'" ||
  fail "BlueZ did not learn the remote's identity: Modalias $(modalias || echo none)"
echo "BlueZ: $device Modalias $(modalias)"

step "the seat user's client holds a stream"
as_user seat listener "$probe" --hold 120000
wait_until 10 grep -q ' connected$' "${job_dir[listener]}/listener.out" || fail "the probe did not connect: $(job_out listener)"
sleep 1
grep -q ' closed ' "${job_dir[listener]}/listener.out" && fail "the helper refused the seat user: $(job_out listener); helper log: $(helper_log)"
received() { awk '$2 == "frame" { print $3 }' "${job_dir[listener]}/listener.out"; }
count_received() { received | wc -l; }

# ACL packets a controller has received (the kernel's count).
acl_in() { hciconfig "hci$1" 2>/dev/null | sed -n 's/.*RX bytes:[0-9]* acl:\([0-9]*\).*/\1/p'; }
# arrived CONTROLLER BEFORE: the controller has taken in at least one packet a frame since BEFORE,
# so what was sent reached the computer (a stage that sent into nowhere would prove nothing).
arrived() { [ "$(acl_in "$1")" -ge $(( $2 + total )) ]; }
# send NAME ARGS...: the speech frames from the remote's side of the link.
send() {
  local name="$1"; shift
  "$peer" --index 1 --connection "$remote_side" --frames "$speech" "$@" > "$sout/$name.sent" 2>&1 ||
    fail "padlark-bt-peer ($name) failed: $(tail -1 "$sout/$name.sent")"
  awk '$1 == "frame" { print $2 }' "$sout/$name.sent" > "$sout/$name.expected"
}

step "the remote's voice reaches the seat user"
send voice --attribute 0x0023
total=$(wc -l < "$sout/voice.expected")
[ "$total" -gt 0 ] || fail "the speech file holds no frames"
got_all() { [ "$(count_received)" -ge "$total" ]; }
wait_until 10 got_all ||
  fail "the client got $(count_received) of $total frames; helper log: $(helper_log)"
received > "$sout/voice.received"
cmp -s "$sout/voice.expected" "$sout/voice.received" || fail "the frames the client got differ from those sent (see $sout)"

# Each of these carries the same bytes somewhere that is not the remote's voice.
unchanged() { [ "$(count_received)" -eq "$total" ] || fail "frames sent $1 reached the client ($(count_received) frames now, $total before)"; }
for foreign in "attribute-0x0025 --attribute 0x0025" "channel-0x0040 --channel 0x0040 --attribute 0x0023"; do
  name="${foreign%% *}"
  step "the same frames on $name reach nobody"
  before=$(acl_in 0)
  send "$name" ${foreign#* }
  wait_until 5 arrived 0 "$before" || fail "hci0 took in $(( $(acl_in 0) - before )) ACL packets of the $total frames sent on $name"
  sleep 1.5
  unchanged "on $name"
done

step "the same frames from a device that is not a remote reach nobody"
# hci2 leaves BlueZ and advertises on its own; it answers nothing, so BlueZ never learns an
# identity for it. It links to the computer's second adapter: btvirt numbers the connections of
# each controller on its own and tells the far side the near side's number, so a second link on
# hci0 would carry another handle on each side, and the stranger's packets would go nowhere.
hciconfig hci2 down > /dev/null 2>&1
"$peer" --index 2 --connection advertise --frames "$speech" --attribute 0x0023 > "$sout/stranger.sent" 2>&1 &
stranger_pid=$!
wait_until 10 grep -q '^advertising' "$sout/stranger.sent" || fail "hci2 does not advertise: $(tail -1 "$sout/stranger.sent")"
before=$(acl_in 3)
hcitool -i hci3 lecc "$stranger" > "$sout/lecc-stranger.log" 2>&1 || fail "LE connection to $stranger failed: $(tail -1 "$sout/lecc-stranger.log")"
wait_until 30 bash -c "! kill -0 $stranger_pid" || fail "the stranger did not finish sending: $(tail -1 "$sout/stranger.sent")"
wait "$stranger_pid" || fail "the stranger could not send: $(tail -1 "$sout/stranger.sent")"
grep -q "^sent $total$" "$sout/stranger.sent" || fail "the stranger sent $(tail -1 "$sout/stranger.sent"), not $total frames"
wait_until 5 arrived 3 "$before" || fail "hci3 took in $(( $(acl_in 3) - before )) ACL packets of the $total frames the stranger sent"
sleep 1
unchanged "by a device that is not a remote"

# The security manager's channel goes last: the computer may answer it by dropping the link.
step "the same frames on channel-0x0006 reach nobody"
before=$(acl_in 0)
send channel-0x0006 --channel 0x0006 --attribute 0x0023
wait_until 5 arrived 0 "$before" || fail "hci0 took in $(( $(acl_in 0) - before )) ACL packets of the $total frames sent on channel 0x0006"
sleep 1.5
unchanged "on channel 0x0006"
helper_log 20 | grep -q 'dropped [0-9]* received packets' || fail "the helper did not log the dropped packets: $(helper_log 4)"
ok "$total voice frames reached the seat user byte for byte; the same frames on attribute 0x0025, channel 0x0040, channel 0x0006 and from a device that is not a remote reached nobody and were counted as dropped"
