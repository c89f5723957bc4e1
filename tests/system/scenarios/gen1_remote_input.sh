# First-generation remote (614): access, enable report, tap, drag, loss and reconnect.
GEN=1 PID=614 ENABLE="AF AF" . "$PADLARK_SHARE/tests/system/scenarios/common/remote_input.sh"
