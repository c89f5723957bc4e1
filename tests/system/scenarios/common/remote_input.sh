# A remote of product $PID, emulated, and Padlark as the seat user under Xvfb: the udev rule gives
# the seat user the remote's nodes, Padlark sends the enable report, and a tap, a drag and a
# scroll ($SCROLL_CAPTURE, expecting wheel button $SCROLL_BUTTON) reach the X server as the
# right events; a remote that goes away mid-press leaves no button held, and one that comes
# back works again within 3 s.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
gen="$GEN"

ready_remote "$PID" "$ENABLE"
node="$(hidraw_of "$PID")"
step "access to $node"
udevadm settle -t 10
getfacl -p "$node" > "$sout/acl.txt" 2>&1
grep -q '^user:seat:rw' "$sout/acl.txt" || fail "$node gives the seat user no ACL: $(tr '\n' ' ' < "$sout/acl.txt")"
[ "$(stat -c %U "$node")" = root ] || fail "$node is not root's"
runuser -u seat -- sh -c "exec 3<>$node" || fail "the seat user cannot open $node"
runuser -u other -- sh -c "exec 3<>$node" 2>/dev/null && fail "a user not at the seat can open $node"

step "tap"
t0="$(mono_ms)"
play "$captures/gen${gen}_tap.capture"
wait_until 10 x_saw 'button-release 1 ' ||
  fail "a centre tap gave no left click: X saw: $(events_since "$t0" | head -5 | tr '\n' ';')"
events_since "$t0" | grep -q 'button-press 1 ' || fail "a tap released button 1 without pressing it"

step "drag"
sleep 0.5
t0="$(mono_ms)"
play "$captures/gen${gen}_drag.capture"
sleep 0.5
moves="$(events_since "$t0" | awk '$2 == "motion"')"
[ -n "$moves" ] || fail "a drag moved no pointer: X saw: $(events_since "$t0" | head -5 | tr '\n' ';')"
dx=$(echo "$moves" | awk 'NR == 1 { x0 = $4 } { x = $4 } END { print x - x0 }')
[ "$dx" -gt 50 ] || fail "a drag to the right moved the pointer by $dx px"
events_since "$t0" | grep -q 'button-press' && fail "a drag pressed a button: $(events_since "$t0" | grep button | head -2)"
# Latency: each motion event against the last report sent before it.
. "$share/tests/system/latency.sh"
remote_log | awk '$2 == "sent" { print $1 }' > "$sout/sent.txt"
echo "$moves" > "$sout/motion.txt"
motion_latencies "$sout/sent.txt" "$sout/motion.txt" > "$sout/latency.txt"
latency="$(latency_median "$sout/latency.txt")"
echo "latency: $latency"

if [ -n "${SCROLL_CAPTURE:-}" ]; then
  step "scroll"
  sleep 0.5
  t0="$(mono_ms)"
  play "$captures/$SCROLL_CAPTURE"
  sleep 1
  wheel="$(events_since "$t0" | awk '$2 == "button-press" && $3 >= 4 && $3 <= 7 { print $3 }' | sort | uniq -c | tr '\n' ' ')"
  echo "$wheel" | grep -q " $SCROLL_BUTTON " || fail "$SCROLL_CAPTURE gave no wheel button $SCROLL_BUTTON (wheel presses: ${wheel:-none})"
  echo "$wheel" | awk -v want="$SCROLL_BUTTON" '{ for (i = 2; i <= NF; i += 2) if ($i != want) exit 1 }' ||
    fail "$SCROLL_CAPTURE scrolled both ways: $wheel"
fi

step "a remote that goes away mid-press"
sleep 1
t0="$(mono_ms)"
play "$captures/gen${gen}_lost_mid_touch.capture"
wait_until 10 x_saw 'button-press 1 ' ||
  fail "pressing the pad did not press the left button: X saw: $(events_since "$t0" | head -5 | tr '\n' ';')"
remote disconnect
node_gone() { ! hidraw_of "$PID" > /dev/null; }
wait_until 5 node_gone || fail "the remote's hidraw node stayed after it went away"
no_button_held() { [ "$(held_buttons)" = 0 ]; }
wait_until 3 no_button_held || fail "the left button is still held 3 s after the remote went away (mask $(held_buttons))"

step "the remote comes back"
before=$(grep -c "set-report $ENABLE" "$sout/remote.log")
t0="$(mono_ms)"
remote connect
enable_sent_again() { [ "$(grep -c "set-report $ENABLE" "$sout/remote.log")" -gt "$before" ]; }
# A function, so that the log is read again on every try rather than once when the wait starts.
wait_until 3 enable_sent_again ||
  fail "no enable report within 3 s of the remote coming back"
sleep 0.3
play "$captures/gen${gen}_tap.capture"
wait_until 3 x_saw 'button-release 1 ' ||
  fail "a tap after the remote came back gave no click: X saw: $(events_since "$t0" | head -5 | tr '\n' ';')"
back=$(events_since "$t0" | awk '$2 == "button-release" { print $1; exit }')
ok "tap, drag ($dx px)${SCROLL_CAPTURE:+, scroll}, release on loss and reconnect ($(awk -v a="$t0" -v b="$back" 'BEGIN { printf "%.0f", b - a }') ms to a click) reach X; latency $latency"
