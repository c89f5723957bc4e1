# time-limit: 420
# The voice goes to whoever is at the seat: the seat user holds a stream from the helper the
# package installed; switching the active virtual terminal to the other user's session ends that
# stream within 2 s and the other user is served at the first try; switching back hands it back.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
[ -x "$probe" ] || fail "$probe is not built"
command -v chvt > /dev/null || fail "chvt is missing from the guest image (package kbd)"
seat_is seat || fail "the seat user's session is not the active one (seat user: $(seat_user))"
install_package

wall_ms() { local t="$EPOCHREALTIME"; echo "$(( ${t%.*} * 1000 + 10#${t#*.} / 1000 ))"; }

# hold USER NAME: a probe that stays connected as USER and logs what happens to its stream.
hold() { as_user "$1" "$2" "$probe" --hold 60000; }
held_open() { grep -q ' connected$' "${job_dir[$1]}/$1.out" 2>/dev/null && ! grep -q ' closed ' "${job_dir[$1]}/$1.out"; }
closed_at() { awk '$2 == "closed" { print $1 }' "${job_dir[$1]}/$1.out" 2>/dev/null; }
stream_closed() { [ -n "$(closed_at "$1")" ]; }

# hand_over FROM TO VT NAME_FROM NAME_TO: FROM holds a stream, the seat switches to VT (TO's
# session), FROM's stream must end within 2 s and TO must be served at once.
hand_over() {
  local from="$1" to="$2" vt="$3" a="$4" b="$5"
  step "$from holds a stream"
  hold "$from" "$a"
  wait_until 10 grep -q ' connected$' "${job_dir[$a]}/$a.out" || fail "$from's probe did not connect: $(job_out "$a")"
  sleep 2
  held_open "$a" || fail "the helper did not serve $from at the seat: $(job_out "$a" | tail -1); helper log: $(helper_log)"

  step "chvt $vt: $to's session becomes the active one"
  # Wall-clock times in ms, taken without starting a program (the probe stamps the end the same
  # way): chvt and the end of the stream. The moment logind's record of the seat names the new
  # user is polled as well, to tell logind's part from the helper's should the stream end late;
  # polling runs programs, so under emulation it may see the change after the stream has ended.
  local uid switched seen closed; uid="$(id -u "$to")"
  switched="$(wall_ms)"
  switch_vt "$vt"
  local until=$(( $(date +%s) + 10 ))
  until grep -qx "ACTIVE_UID=$uid" /run/systemd/seats/seat0; do
    [ "$(date +%s)" -lt "$until" ] || fail "after chvt $vt logind shows $(grep ACTIVE_UID /run/systemd/seats/seat0), not $to's uid $uid"
    sleep 0.01
  done
  seen="$(wall_ms)"
  wait_until 5 stream_closed "$a" || fail "$from's stream was still open 5 s after the switch; helper log: $(helper_log)"
  closed="$(awk '$2 == "closed" { print $4 }' "${job_dir[$a]}/$a.out")"
  lag="$(awk -v a="$switched" -v b="$closed" 'BEGIN { printf "%.0f", b - a }')"
  logind_lag="$(awk -v a="$switched" -v b="$seen" 'BEGIN { printf "%.0f", b - a }')"
  echo "$from's stream ended $lag ms after chvt $vt; polling saw logind's record change after $logind_lag ms"
  [ "$lag" -le 2000 ] || fail "$from's stream ended $lag ms after chvt $vt, more than 2 s (polling saw logind's record change after $logind_lag ms)"

  step "$to connects"
  hold "$to" "$b"
  wait_until 10 grep -q ' connected$' "${job_dir[$b]}/$b.out" || fail "$to's probe did not connect: $(job_out "$b")"
  sleep 2
  held_open "$b" || fail "the helper refused $to, now at the seat: $(job_out "$b" | tail -1); helper log: $(helper_log)"
}

hand_over seat other 2 hold_seat hold_other
first_lag="$lag"
stop_job hold_other
hand_over other seat 1 hold_other2 hold_seat2
ok "switching to the other session ended the seat user's stream in $first_lag ms and served the other user at once; switching back ended it in $lag ms and served the seat user again"
