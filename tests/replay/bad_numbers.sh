#!/usr/bin/env bash
# bad_numbers.sh REPLAY: numbers padlark-replay must refuse with a message instead of running
# the clock forever or casting them, and callback lines stamped like effect lines.
set -uo pipefail
replay=$1
failed=0
attach=$'config {\n[788]\n}\nat 0 attach 1 788\n'

# options | script | the message expected on standard error
cases=(
  "|${attach}run inf|padlark-replay: line 5: bad time 'inf'"
  "|${attach}run nan|padlark-replay: line 5: bad time 'nan'"
  "|${attach}at nan scan|padlark-replay: line 5: bad time 'nan'"
  "|${attach}run 1e300|padlark-replay: line 5: bad time '1e300' (from 0 to 86400000)"
  "|${attach}at 10 frame 1 1e12 0.5 0.5 1|padlark-replay: line 5: bad fingers '1e12' (from 0 to 32)"
  "|${attach}at 10 attach 2 inf|padlark-replay: line 5: bad product id 'inf'"
  "|${attach}at 10 contacts 1 4,nan,0.5,1|padlark-replay: line 5: bad contact '4,nan,0.5,1'"
  "|${attach}at 10 pointer -inf 0|padlark-replay: line 5: bad x '-inf'"
  "--tail inf|${attach}|padlark-replay: bad --tail 'inf' (from 0 to 86400000 ms)"
  "--tail -5|${attach}|padlark-replay: bad --tail '-5' (from 0 to 86400000 ms)"
)
for c in "${cases[@]}"; do
  opts=${c%%|*}
  rest=${c#*|}
  script=${rest%|*}
  message=${rest##*|}
  # shellcheck disable=SC2086
  err=$(printf '%s\n' "$script" | timeout 20 "$replay" $opts - 2>&1 >/dev/null)
  status=$?
  if [ "$status" != 2 ] || [ "$err" != "$message" ]; then
    echo "FAIL: options '$opts', script ending '${script##*$'\n'}': status $status, message '$err'" >&2
    echo "      expected status 2 and '$message'" >&2
    failed=1
  fi
done

# A callback past a million milliseconds keeps its whole number, like the effect lines.
out=$(printf '%s\n' "config {" "[788]" "}" "at 1234567 attach 1 788" "at 1234567 scan" \
      | timeout 20 "$replay" --tail 0 - 2>&1)
if ! grep -qx '1234567 on_status 788 1' <<<"$out"; then
  echo "FAIL: the status callback at 1234567 ms is stamped as: $(grep on_status <<<"$out")" >&2
  failed=1
fi
exit $failed
