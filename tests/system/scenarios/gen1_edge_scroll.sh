# First-generation remote (614): sliding up the right edge strip scrolls up (wheel button 4).
# The strip lies beyond the x that the shipped table's three high bits can carry.
GEN=1 PID=614 ENABLE="AF AF" SCROLL_CAPTURE=gen1_edge_scroll.capture SCROLL_BUTTON=4 \
  . "$PADLARK_SHARE/tests/system/scenarios/common/remote_input.sh"
