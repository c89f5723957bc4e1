# Second-generation remote (788): access, enable report, tap, drag, a clockwise ring scroll
# (wheel down), loss and reconnect.
GEN=2 PID=788 ENABLE="F0 00" SCROLL_CAPTURE=gen2_ring_scroll.capture SCROLL_BUTTON=5 \
  . "$PADLARK_SHARE/tests/system/scenarios/common/remote_input.sh"
