# Both generations: with Padlark's udev rule, the emulated remote's hidraw and input nodes stay
# root's and the seat user gets an ACL on them; the user of the inactive session gets none.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
install_udev_rule
for pid in 614 788; do
  start_remote "$pid"
  wait_until 10 hidraw_of "$pid" || fail "no hidraw node for product $pid"
  udevadm settle -t 10
  nodes="$(hidraw_of "$pid")"
  hid="$(readlink -f "/sys/class/hidraw/$(basename "$nodes")/device")"
  for ev in "$hid"/input/input*/event*; do [ -e "$ev" ] && nodes="$nodes /dev/input/$(basename "$ev")"; done
  [ "$(echo "$nodes" | wc -w)" -ge 2 ] || fail "product $pid has no input node beside $nodes"
  for node in $nodes; do
    step "$pid: $node"
    getfacl -p "$node" > "$sout/acl.txt" 2>&1
    grep -q '^user:seat:rw' "$sout/acl.txt" || fail "$node gives the seat user no ACL: $(tr '\n' ' ' < "$sout/acl.txt")"
    [ "$(stat -c %U "$node")" = root ] || fail "$node is not root's"
    runuser -u seat -- sh -c "exec 3<>$node" || fail "the seat user cannot open $node"
    runuser -u other -- sh -c "exec 3<>$node" 2>/dev/null && fail "the inactive session's user can open $node"
  done
  stop_remote
  wait_until 5 sh -c "! ls /sys/class/hidraw/*/device 2>/dev/null | grep -q ." || true
  checked="$checked $pid($(echo "$nodes" | wc -w) nodes)"
done
ok "seat user has ACLs, the other user none:$checked"
