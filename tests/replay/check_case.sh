#!/usr/bin/env bash
# check_case.sh REPLAY SCRIPT: runs SCRIPT and compares the output with SCRIPT's .expected file.
# With UPDATE=1 it rewrites the .expected file instead (then read the diff before committing).
set -uo pipefail
replay=$1
script=$2
expected=${script%.script}.expected
args=$(sed -n '1s/^# args://p' "$script")
# shellcheck disable=SC2086
actual=$("$replay" $args "$script" 2>&1)
if [ "${UPDATE:-0}" = 1 ]; then
  printf '%s\n' "$actual" > "$expected"
  exit 0
fi
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "replay output differs from $expected (UPDATE=1 rewrites it)" >&2
  exit 1
fi
