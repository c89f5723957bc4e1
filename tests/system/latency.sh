# Device report to X event latency, the same way in the guest and on the host (sourced).
#
# motion_latencies SENT MOTIONS: SENT holds the monotonic times (ms) at which reports went out,
# one a line, in order; MOTIONS the X recorder's motion lines ("MS motion ..."). Prints, sorted,
# how long after the last report sent before it each motion event came.
motion_latencies() {
  awk 'NR == FNR { sent[n++] = $1; next }
    { best = -1; for (i = 0; i < n; i++) if (sent[i] <= $1) best = sent[i]; if (best >= 0) print $1 - best }' \
    "$1" "$2" | sort -n
}
# latency_median FILE: "median M ms over N motion events" of motion_latencies' output; empty
# when it holds none.
latency_median() {
  awk '{ a[NR] = $1 } END { if (NR) printf "median %.1f ms over %d motion events", a[int((NR + 1) / 2)], NR }' "$1"
}
