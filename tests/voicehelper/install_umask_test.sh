#!/bin/sh
# Installs the voice helper's part of the build under umask 077, as a root shell with a strict
# umask would, and checks that the folders it lands in are still open to the helper's own user:
# every folder on the way 0755, and the installed program starts when run as another user (it
# then fails only because it may not make its socket here, which is the point it gets to).
#
# usage: install_umask_test.sh BUILD_DIR
set -eu
build=$1
root=$(mktemp -d /tmp/padlark-install-XXXXXX)
trap 'rm -rf "$root"' EXIT
chmod 0755 "$root"
(umask 077 && DESTDIR="$root" cmake --install "$build" --prefix /usr --component voicehelper >/dev/null)

helper=$(find "$root" -name quillmere.padlark.voicehelper -type f)
[ -n "$helper" ] || { echo "the helper was not installed"; exit 1; }
failed=0
for path in "$helper" "$(find "$root" -name quillmere.padlark.voicehelper.service)" "$(find "$root" -path '*sysusers.d/padlark.conf')"; do
    dir=$(dirname "$path")
    while [ "$dir" != "$root" ] && [ "$dir" != / ]; do
        mode=$(stat -c %a "$dir")
        if [ "$mode" != 755 ]; then
            echo "folder ${dir#"$root"} is $mode after an install under umask 077"
            failed=1
        fi
        dir=$(dirname "$dir")
    done
done
[ "$(stat -c %a "$helper")" = 755 ] || { echo "the helper is $(stat -c %a "$helper")"; failed=1; }

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    status=0
    err=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$helper" 2>&1 >/dev/null) || status=$?
    case "$err" in
        socket:*) [ "$status" = 1 ] || { echo "the helper ended with $status: $err"; failed=1; } ;;
        *) echo "the helper did not start as another user (status $status): $err"; failed=1 ;;
    esac
fi
exit $failed
