#!/usr/bin/env bash
# Builds the Debian 12 guest the system tests boot: a root file system image with the kernel's
# initrd made inside it, plus the kernel and initrd beside it for qemu's -kernel/-initrd.
# The result is cached outside the source tree, keyed by this script and packages.txt, and is
# rebuilt only when either changes. Prints the folder that holds it on the last line.
# Needs root, mmdebstrap and e2fsprogs, and Debian's archive through apt.
#
#   tests/system/image/build-image.sh            # build or reuse
#   PADLARK_GUEST_CACHE=DIR ... (default ~/.cache/padlark-guest)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache_root="${PADLARK_GUEST_CACHE:-$HOME/.cache/padlark-guest}"
key="$(cat "$here/build-image.sh" "$here/packages.txt" | sha256sum | cut -c1-16)"
out="$cache_root/$key"

if [ -f "$out/ready" ]; then
  echo "guest image: reusing $out" >&2
  echo "$out"
  exit 0
fi

for tool in mmdebstrap mkfs.ext4; do
  command -v "$tool" >/dev/null || { echo "guest image: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "guest image: building needs root (mmdebstrap --mode=root)" >&2; exit 1; }

mkdir -p "$cache_root"
work="$(mktemp -d "$cache_root/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
rootfs="$work/rootfs"
started=$(date +%s)

packages="$(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$' | paste -sd, -)"

# The initrd holds only what mounting the root disk and the shares needs: with MODULES=list it is
# a few MB, which the emulated CPU unpacks quickly. The list must be in place before the kernel
# package's post-install makes the initrd, hence the setup hook.
setup_hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d" &&
  echo MODULES=list > "$1/etc/initramfs-tools/conf.d/padlark-guest" &&
  printf "%s\n" virtio_pci virtio_blk virtio_console ext4 9p 9pnet_virtio > "$1/usr/share/initramfs-tools/modules.d/padlark-guest"'

customize_hook='set -e
  r="$1"
  echo padlark-guest > "$r/etc/hostname"
  echo "127.0.1.1 padlark-guest" >> "$r/etc/hosts"
  : > "$r/etc/fstab"
  chroot "$r" passwd -d root
  # The seat user logs in on tty1, a second user on tty2 (an inactive session while tty1 is shown).
  chroot "$r" useradd -m -u 1000 -s /bin/bash seat
  chroot "$r" useradd -m -u 1001 -s /bin/bash other
  mkdir -p "$r/etc/systemd/system/getty.target.wants" "$r/etc/systemd/system/multi-user.target.wants"
  for n in 1 2; do
    user=seat; [ "$n" = 2 ] && user=other
    mkdir -p "$r/etc/systemd/system/getty@tty$n.service.d"
    printf "[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin %s --noclear %%I \$TERM\n" "$user" \
      > "$r/etc/systemd/system/getty@tty$n.service.d/autologin.conf"
    ln -sf /lib/systemd/system/getty@.service "$r/etc/systemd/system/getty.target.wants/getty@tty$n.service"
  done
  # Each login starts the session agent, which runs jobs inside that login session. Their
  # common folder is made at boot, before anyone logs in, so that every user may add to it.
  echo "d /tmp/padlark-jobs 1777 root root -" > "$r/etc/tmpfiles.d/padlark-guest.conf"
  for user in seat other; do
    printf "%s\n" "[ \"\$(tty)\" = /dev/tty1 ] || [ \"\$(tty)\" = /dev/tty2 ] && exec /usr/local/bin/padlark-session-agent" \
      >> "$r/home/$user/.profile"
  done
  cat > "$r/usr/local/bin/padlark-session-agent" <<AGENT
#!/bin/bash
# Runs the job files root drops into /tmp/padlark-jobs/USER/, inside this login session.
dir=/tmp/padlark-jobs/\$(id -un)
mkdir -p "\$dir"; chmod 0755 "\$dir"
touch "\$dir/.ready"
while :; do
  for job in "\$dir"/*.job; do
    [ -e "\$job" ] || continue
    mv "\$job" "\$job.run"
    ( bash "\$job.run" > "\${job%.job}.out" 2>&1; echo \$? > "\${job%.job}.rc.tmp"; mv "\${job%.job}.rc.tmp" "\${job%.job}.rc" ) &
  done
  sleep 0.2
done
AGENT
  chmod 0755 "$r/usr/local/bin/padlark-session-agent"
  # The one-shot runner: mounts the shares named on the kernel command line and runs the
  # scenario runner from the shared source tree.
  cat > "$r/usr/local/sbin/padlark-guest-boot" <<BOOT
#!/bin/bash
arg() { tr " " "\n" < /proc/cmdline | sed -n "s/^\$1=//p" | tail -1; }
share=\$(arg padlark.share); out=/run/padlark-out
mkdir -p "\$share" "\$out"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share "\$share" || echo "PADLARK-GUEST: share mount failed" > /dev/kmsg
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out "\$out" || echo "PADLARK-GUEST: out mount failed" > /dev/kmsg
echo "PADLARK-GUEST: booted \$(cut -d" " -f1 /proc/uptime)" > /dev/kmsg
if [ -x "\$share/tests/system/guest/run-in-guest.sh" ]; then
  "\$share/tests/system/guest/run-in-guest.sh" "\$share" "\$out" "\$(arg padlark.scenarios)" > "\$out/guest-run.log" 2>&1
  echo "PADLARK-GUEST: runner exit \$?" > /dev/kmsg
else
  echo "PADLARK-GUEST: no runner in the share" > /dev/kmsg
fi
sync
systemctl poweroff --force
BOOT
  chmod 0755 "$r/usr/local/sbin/padlark-guest-boot"
  cat > "$r/etc/systemd/system/padlark-guest.service" <<UNIT
[Unit]
Description=Padlark guest scenario runner
After=multi-user.target getty@tty1.service getty@tty2.service bluetooth.service
[Service]
Type=oneshot
ExecStart=/usr/local/sbin/padlark-guest-boot
StandardOutput=journal+console
[Install]
WantedBy=multi-user.target
UNIT
  ln -sf /etc/systemd/system/padlark-guest.service "$r/etc/systemd/system/multi-user.target.wants/padlark-guest.service"
  # A quiet console and a quick boot: no serial login, no periodic jobs.
  for unit in serial-getty@ttyS0.service apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer \
              e2scrub_reap.service fstrim.timer man-db.timer dpkg-db-backup.timer systemd-timesyncd.service; do
    ln -sf /dev/null "$r/etc/systemd/system/$unit"
  done
  # Drivers no guest boot loads.
  for d in drivers/gpu drivers/net/wireless drivers/net/ethernet drivers/infiniband drivers/media \
           drivers/staging sound net/wireless net/mac80211 drivers/scsi fs/nls; do
    rm -rf "$r"/lib/modules/*/kernel/$d
  done
  chroot "$r" sh -c "for k in /lib/modules/*; do depmod \$(basename \$k); done"
  ls "$r"/boot/initrd.img-* >/dev/null
'

echo "guest image: mmdebstrap (a few minutes)" >&2
mmdebstrap --variant=apt --mode=root --format=directory \
  --include="$packages" \
  --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
  --dpkgopt='path-include=/usr/share/doc/*/copyright' --dpkgopt='path-exclude=/usr/share/locale/*' \
  --dpkgopt='path-exclude=/usr/share/info/*' \
  --setup-hook="$setup_hook" --customize-hook="$customize_hook" \
  --aptopt='Apt::Install-Recommends "false"' \
  bookworm "$rootfs" \
  "deb http://deb.debian.org/debian bookworm main" \
  "deb http://deb.debian.org/debian bookworm-updates main" \
  "deb http://deb.debian.org/debian-security bookworm-security main"

mkdir -p "$work/out"
cp "$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -1)" "$work/out/vmlinuz"
cp "$(ls "$rootfs"/boot/initrd.img-* | sort -V | tail -1)" "$work/out/initrd.img"
echo "guest image: mkfs.ext4" >&2
truncate -s 3G "$work/out/rootfs.img"
mkfs.ext4 -q -L padlark-guest -d "$rootfs" "$work/out/rootfs.img"
used=$(du -sm "$rootfs" | cut -f1)
{ echo "key=$key"; echo "built=$(date -u +%FT%TZ)"; echo "seconds=$(( $(date +%s) - started ))"; echo "rootfs_mb=$used"
  echo "kernel=$(basename "$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -1)")"; } > "$work/out/ready"
rm -rf "$out"
mv "$work/out" "$out"
# Images of other keys are never booted again: only the one built last is kept.
for old in "$cache_root"/*/ready; do
  [ -e "$old" ] || continue
  old="$(dirname "$old")"
  [ "$old" = "$out" ] || { echo "guest image: removing the old image $old" >&2; rm -rf "$old"; }
done
echo "guest image: built in $(( $(date +%s) - started )) s, root file system ${used} MB" >&2
echo "$out"
