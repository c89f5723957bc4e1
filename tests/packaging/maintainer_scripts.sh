#!/usr/bin/env bash
# maintainer_scripts.sh DEBIAN_DIR: runs the package's maintainer scripts as dpkg would, with the
# programs they call replaced by stand-ins that log their arguments, and compares what was asked
# for. A private mount namespace gives the scripts a /run/systemd/system (needs root and
# unshare; skipped with status 77 otherwise).
set -uo pipefail
debian=$(cd "$1" && pwd)
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! unshare -m true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in systemctl systemd-sysusers udevadm; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$work" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

# script | arguments | the calls expected, one per line ('\n' separated)
cases=(
  "postinst|configure|udevadm control --reload-rules
udevadm trigger --action=change --subsystem-match=input --subsystem-match=hidraw
systemd-sysusers padlark.conf
systemctl daemon-reload"
  "postinst|configure 0.9.0|udevadm control --reload-rules
udevadm trigger --action=change --subsystem-match=input --subsystem-match=hidraw
systemd-sysusers padlark.conf
systemctl daemon-reload
systemctl try-restart quillmere.padlark.voicehelper.service"
  "prerm|upgrade 1.0.0|"
  "prerm|remove|systemctl disable --now quillmere.padlark.voicehelper.service"
  "postrm|upgrade 1.0.0|"
  "postrm|remove|systemctl daemon-reload
udevadm control --reload-rules"
)
failed=0
for c in "${cases[@]}"; do
  script=${c%%|*}
  rest=${c#*|}
  args=${rest%%|*}
  expected=${rest#*|}
  rm -f "$work/calls"
  touch "$work/calls"
  # shellcheck disable=SC2086
  unshare -m sh -c 'mount -t tmpfs none /run/systemd 2>/dev/null || { mkdir -p /run/systemd && mount -t tmpfs none /run/systemd; }
                    mkdir -p /run/systemd/system
                    PATH="$0:$PATH" sh "$1" $2' "$work/bin" "$debian/$script" "$args"
  status=$?
  actual=$(cat "$work/calls")
  if [ "$status" != 0 ] || [ "$actual" != "$expected" ]; then
    echo "FAIL: $script $args (status $status)" >&2
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
    failed=1
  fi
done
exit $failed
