# time-limit: 420
# The Debian package installed with apt: sysusers makes padlark-voice; the helper runs under
# systemd as that user with CAP_NET_RAW and nothing else; the seat user's client is served and
# the user of the inactive session is refused; an upgrade (the same package with a higher
# version) keeps the helper running; removal stops and disables it.
. "$PADLARK_SHARE/tests/system/guest/lib.sh"
[ -x "$probe" ] || fail "$probe is not built"
seat_is seat || fail "the seat user's session is not the active one (seat user: $(seat_user))"

install_package
getent passwd padlark-voice > /dev/null || fail "the package made no padlark-voice user"

step "the helper's user and capabilities"
pid="$(helper_pid)"
status="/proc/$pid/status"
cp "$status" "$sout/helper-status.txt"
uid="$(awk '/^Uid:/ { print $2 }' "$status")"
[ "$uid" = "$(id -u padlark-voice)" ] || fail "the helper runs as uid $uid, not padlark-voice"
for cap in CapPrm CapEff CapBnd CapAmb; do
  value="$(awk -v c="$cap:" '$1 == c { print $2 }' "$status")"
  [ $(( 16#$value )) -eq $(( 1 << 13 )) ] || fail "the helper's $cap is $value, not CAP_NET_RAW alone"
done

# probe_as USER N: the voice probe as USER inside that user's login session.
probe_as() {
  as_user "$1" "probe_$1_$2" "$probe" --wait 2000
  as_user_wait "probe_$1_$2" 20
}
step "the inactive session's user"
probe_as other 1 && fail "the helper served the user of an inactive session: $(job_out probe_other_1)"
step "the seat user"
probe_as seat 1 || fail "the helper did not serve the seat user: $(job_out probe_seat_1); helper log: $(helper_log 2)"

step "upgrade to a higher version"
rm -rf /tmp/padlark-upgrade && mkdir -p /tmp/padlark-upgrade
dpkg-deb -R "$PADLARK_DEB" /tmp/padlark-upgrade/tree
version="$(sed -n 's/^Version: //p' /tmp/padlark-upgrade/tree/DEBIAN/control)"
sed -i "s/^Version: .*/Version: $version.1/" /tmp/padlark-upgrade/tree/DEBIAN/control
dpkg-deb -b /tmp/padlark-upgrade/tree /tmp/padlark-upgrade/padlark-upgrade.deb > /dev/null || fail "could not make the higher version"
before="$(helper_pid)"
apt-get install -y --no-install-recommends /tmp/padlark-upgrade/padlark-upgrade.deb > "$sout/upgrade.log" 2>&1 ||
  fail "apt could not upgrade: $(grep '^E:' "$sout/upgrade.log" | head -2 | tr '\n' ' ')"
[ "$(dpkg-query -W -f '${Version}' padlark)" = "$version.1" ] || fail "the upgrade did not install $version.1"
wait_until 20 helper_running || fail "the helper is not running after the upgrade"
[ "$(helper_pid)" != "$before" ] || fail "the upgrade left the old helper program running (pid $before)"
[ "$(systemctl is-enabled "$helper_unit")" = enabled ] || fail "the upgrade disabled the helper"
getent passwd padlark-voice > /dev/null || fail "the upgrade lost the padlark-voice user"
probe_as seat 2 || fail "after the upgrade the seat user is not served: $(job_out probe_seat_2)"

step "removal"
apt-get remove -y padlark > "$sout/remove.log" 2>&1 || fail "apt could not remove the package: $(tail -2 "$sout/remove.log")"
wait_until 10 sh -c "! systemctl is-active --quiet $helper_unit" || fail "the helper still runs after removal"
systemctl is-enabled "$helper_unit" > /dev/null 2>&1 && fail "the helper is still enabled after removal"
[ -e "/usr/lib/systemd/system/$helper_unit" ] && fail "the helper's unit file is still there after removal"
pgrep -u padlark-voice > /dev/null && fail "processes of padlark-voice still run after removal: $(pgrep -u padlark-voice -a)"
ok "installed, ran as padlark-voice with CAP_NET_RAW only, served the seat user and refused the other, restarted on the upgrade to $version.1 and stayed enabled, stopped and disabled on removal"
