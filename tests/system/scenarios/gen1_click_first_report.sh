# First-generation remote (614): a click that arrives in a touch's very first report is one
# action: a single left click in the centre, and no zone action (key) as well.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
ready_remote 614 "AF AF"
step "a click in the touch's first report"
t0="$(mono_ms)"
play "$captures/gen1_click_first_report.capture"
wait_until 10 x_saw 'button-release 1 ' || fail "the click gave no left click: X saw: $(events_since "$t0" | head -5 | tr '\n' ';')"
sleep 1
clicks=$(events_since "$t0" | awk '$2 == "button-press"' | wc -l)
keys=$(events_since "$t0" | awk '$2 == "key-press"' | wc -l)
[ "$clicks" -eq 1 ] && [ "$keys" -eq 0 ] ||
  fail "one click ran $clicks button press(es) and $keys key press(es): $(events_since "$t0" | grep -v motion | tr '\n' ';')"
ok "one click, one left click"
