#!/usr/bin/env bash
# Installs the Debian packages Padlark needs to build, test and run. Skips the work when every
# package is already there; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev breeze-icon-theme
  libx11-dev libxtst-dev libxfixes-dev libxrandr-dev libxi-dev
  libevdev-dev libudev-dev linux-libc-dev
  libwayland-dev libxkbcommon-dev wayland-protocols sway
  libopus-dev libpulse-dev pulseaudio
  libpocketsphinx-dev pocketsphinx-en-us pocketsphinx sphinxtrain
  libbluetooth-dev libsystemd-dev
  espeak-ng xvfb xauth x11-utils
  dbus-daemon adwaita-icon-theme python3-dbus python3-gi
  nodejs libglib2.0-bin
  locales dpkg-dev python3
)

# ---- the real-kernel system test (tests/system/): a Debian guest built by mmdebstrap and booted
# under qemu with software emulation ----
packages+=(
  qemu-system-x86 qemu-utils mmdebstrap e2fsprogs
)
# ---- end of the system test's packages ----

# The settings window and the desktop's own shortcuts: Qt's Wayland platform plugin (a native
# window on GNOME, KDE and wlroots desktops) and GLib's settings API (GNOME's key bindings).
packages+=(
  qt6-wayland libglib2.0-dev
)

# ---- accessibility check (tests/accessibility): the settings window's tree read over AT-SPI ----
packages+=(
  at-spi2-core gir1.2-atspi-2.0
)
# ---- end of the accessibility check's packages ----

# --- Real desktops (tests/real_desktops, run by ./test.sh): KWin and GNOME Shell headless with the
# desktop portal and its KDE and GNOME back-ends, and Wayland clients that take focus and keys.
# Installed with their recommended packages, as the desktops are shipped.
real_desktop_packages=(
  kwin-wayland qtwayland5 gnome-shell mutter
  xdg-desktop-portal xdg-desktop-portal-kde xdg-desktop-portal-gnome
  wev weston
)
install_real_desktops() {
  local absent=()
  for p in "${real_desktop_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || absent+=("$p")
  done
  [ ${#absent[@]} -eq 0 ] && return 0
  echo "Installing the real desktops: ${absent[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${absent[@]}"
}
install_real_desktops
# --- end of the real desktops

# Number parsing is tested under a locale whose decimal point is a comma.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  command -v localedef >/dev/null || return 0
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
