# padlark-doctor as the seat user, with an emulated first-generation remote and a virtual
# Bluetooth controller: the remote's lines and the Bluetooth lines pass; with the udev rule
# removed the access line fails and names the command that applies the rule; with the
# controller gone the controller line fails and names its fix.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
doctor="$build/tools/padlark-doctor/padlark-doctor"
[ -x "$doctor" ] || fail "$doctor is not built"

install_udev_rule
start_controller
start_remote 614
wait_until 10 hidraw_of 614 || fail "no hidraw node for the emulated remote"
udevadm settle -t 10
start_x

# run_doctor NAME: padlark-doctor in the seat user's session; its lines in $sout/NAME.out.
run_doctor() {
  as_user seat "$1" env DISPLAY=:1 "$doctor" --no-wait
  as_user_wait "$1" 60
  local rc=$?
  [ $rc -eq 124 ] && fail "padlark-doctor ($1) did not finish in 60 s"
  cp "/tmp/padlark-jobs/seat/$1.out" "$sout/$1.out"
  return $rc
}
line_of() { grep -A1 "^[A-Z]* *$2:" "$sout/$1.out"; }
expect_ok() { line_of "$1" "$2" | head -1 | grep -q '^OK' || fail "$1: \"$2\" does not pass: $(line_of "$1" "$2" | tr '\n' ' ')"; }
expect_problem() {
  line_of "$1" "$2" | head -1 | grep -q '^PROBLEM' || fail "$1: \"$2\" should fail: $(line_of "$1" "$2" | tr '\n' ' ')"
  line_of "$1" "$2" | grep -qF "fix: $3" || fail "$1: \"$2\" names no fix \"$3\": $(line_of "$1" "$2" | tr '\n' ' ')"
}
remote_title="Siri Remote (1st generation)"

step "every line with the remote and the controller"
run_doctor all_present
cat "$sout/all_present.out"
for title in "Bluetooth service" "Bluetooth controller" "Bluetooth powered" "$remote_title input nodes" \
             "$remote_title hidraw node" "$remote_title access" "$remote_title enable report"; do
  expect_ok all_present "$title"
done
grep -q 'set-report AF AF' "$sout/remote.log" || fail "the doctor's enable report never reached the remote"
problems="$(grep -c '^PROBLEM' "$sout/all_present.out")"

step "without the udev rule"
remove_udev_rule
remote disconnect; remote connect
wait_until 10 hidraw_of 614 || fail "the remote did not come back"
udevadm settle -t 10
run_doctor no_rule
expect_problem no_rule "$remote_title access" "sudo udevadm control --reload-rules"

step "without the controller"
install_udev_rule
stop_controller
wait_until 10 sh -c '! bluetoothctl list | grep -q ^Controller' || fail "the controller did not go away"
run_doctor no_controller
expect_problem no_controller "Bluetooth controller" "sudo rfkill unblock bluetooth"
ok "the remote and Bluetooth lines pass ($problems other line(s) with problems: $(grep '^PROBLEM' "$sout/all_present.out" | cut -c10- | cut -d: -f1 | paste -sd, -)); no rule and no controller fail with their fixes"
