# First-generation remote (614): a finger presses the pad (the left button goes down) and the
# remote falls silent while still connected (asleep or out of range). The engine's silence
# watchdog must end the touch and release the button within a second, not 30 s later.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
ready_remote 614 "AF AF"
step "press, then silence"
t0="$(mono_ms)"
play "$captures/gen1_lost_mid_touch.capture"
wait_until 10 x_saw 'button-press 1 ' || fail "pressing the pad did not press the left button"
pressed=$(events_since "$t0" | awk '$2 == "button-press" && $3 == 1 { print $1; exit }')
wait_until 3 x_saw 'button-release 1 ' ||
  fail "the left button is still held 3 s after the remote fell silent (buttons mask $(held_buttons))"
released=$(events_since "$t0" | awk '$2 == "button-release" && $3 == 1 { print $1; exit }')
ms=$(awk -v a="$pressed" -v b="$released" 'BEGIN { printf "%.0f", b - a }')
# The engine lifts a finger quiet for 400 ms, looking every 250 ms; an emulated guest's timers run
# late, so a second more is allowed. Without the watchdog's rule the button stayed down for 30 s.
[ "$ms" -le 2000 ] || fail "the left button was released ${ms} ms after the remote fell silent"
ok "the left button was released ${ms} ms after the remote fell silent"
