#!/usr/bin/env python3
"""Padlark against the real desktops, headless: KWin and GNOME Shell, each with the desktop
portal and its back-end, run one after the other as an unprivileged user inside its own
dbus-run-session and XDG_RUNTIME_DIR.

For each shell: the shell's focus reports (Padlark's KWin script, its GNOME Shell extension)
follow three windows; 200 chords posted through the portal reach a Wayland client (wev) in
order with no key left down. On KWin also: a killed Padlark's script is cleaned up by the next.
On GNOME also: Padlark itself runs, its extension's top-bar indicator carries the tray menu's
entries, and the settings window is a Wayland client of the Shell.

    run_real_desktops.py --build BUILD_DIR [--only kde|gnome] [--screenshots DIR]

--screenshots keeps pictures of what a person would see (the top bar with the indicator's menu
open, the settings window) in DIR for review.

Run as root it makes (once) the user it runs the desktops as. Exits non-zero with the reason
when something the runs need is missing or a check fails.
"""
import argparse
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
USER = "padlark-desktops"
CHORDS = 200
# cmd+shift+4: Ctrl, Shift and 4 as Wayland key codes (evdev + 8), pressed then released.
CHORD_KEYS = [(37, 1), (50, 1), (13, 1), (13, 0), (50, 0), (37, 0)]
PROGRAMS = {
    "kde": ["kwin_wayland", "wev", "weston-flower", "weston-clickdot", "dbus-run-session",
            "/usr/libexec/xdg-desktop-portal", "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"],
    "gnome": ["gnome-shell", "wev", "weston-flower", "weston-clickdot", "dbus-run-session", "dbus-daemon",
              "gsettings", "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome"],
}
PACKAGES = "kwin-wayland qtwayland5 gnome-shell mutter xdg-desktop-portal xdg-desktop-portal-kde " \
           "xdg-desktop-portal-gnome wev weston"


def log(*parts):
    print("real-desktops:", *parts, flush=True)


class Failure(Exception):
    pass


def missing_programs(shell):
    return [p for p in PROGRAMS[shell] if not (shutil.which(p) or os.access(p, os.X_OK))]


# ---------------------------------------------------------------- outer part (may be root)

def ensure_user():
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", USER], check=True)
        return pwd.getpwnam(USER)


def outer(args):
    shells = [args.only] if args.only else ["kde", "gnome"]
    for shell in shells:
        missing = missing_programs(shell)
        if missing:
            print(f"real-desktops: cannot run {shell}: missing {', '.join(missing)} "
                  f"(install: apt-get install {PACKAGES})", file=sys.stderr)
            return 2
    action = os.path.join(os.path.abspath(args.build), "tools", "padlark-action", "padlark-action")
    helper = os.path.join(os.path.abspath(args.build), "tests", "real_desktops", "padlark_mutter_keys")
    padlark = os.path.join(os.path.abspath(args.build), "app", "padlark")
    for built in (action, helper, padlark):
        if not os.access(built, os.X_OK):
            print(f"real-desktops: {built} is not built", file=sys.stderr)
            return 2
    # Xwayland's socket folder: KWin wants it even when no X11 client comes.
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    if os.geteuid() == 0:
        os.chmod("/tmp/.X11-unix", 0o1777)
    shots = os.path.abspath(args.screenshots) if args.screenshots else None
    if shots:
        os.makedirs(shots, exist_ok=True)
    failed = []
    for shell in shells:
        # The system's Python: one under root's home cannot be run by the desktops' user.
        python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
        command = [python, os.path.abspath(__file__), "--inner", shell, "--action", action, "--helper", helper,
                   "--padlark", padlark]
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "XDG_", "WAYLAND_", "DISPLAY", "QT_", "GSETTINGS"))}
        if os.geteuid() == 0:
            user = ensure_user()
            runtime = tempfile.mkdtemp(prefix="padlark-desktops-run-")
            os.chown(runtime, user.pw_uid, user.pw_gid)
            os.chmod(runtime, 0o700)
            if shots:
                os.chown(shots, user.pw_uid, user.pw_gid)
            env.update(HOME=user.pw_dir, USER=USER, LOGNAME=USER)
            command = ["runuser", "-u", USER, "--"] + ["env"] + [f"{k}={v}" for k, v in env.items()] + \
                      ["dbus-run-session", "--"] + command + ["--runtime", runtime]
        else:
            runtime = tempfile.mkdtemp(prefix="padlark-desktops-run-")
            command = ["dbus-run-session", "--"] + command + ["--runtime", runtime]
        if shots:
            command += ["--screenshots", shots]
        started = time.monotonic()
        code = subprocess.run(command, env=env, timeout=900).returncode
        log(f"{shell}: {'passed' if code == 0 else 'FAILED'} in {time.monotonic() - started:.1f} s")
        if code != 0:
            failed.append(shell)
        shutil.rmtree(runtime, ignore_errors=True)
    return 1 if failed else 0


# ---------------------------------------------------------------- inner part (the desktop's user)

class Desktop:
    def __init__(self, shell, action, helper, runtime, padlark=None, screenshots=None):
        self.padlark = padlark
        self.screenshots = screenshots
        self.shell = shell
        self.action = action
        self.helper = helper
        self.after_open = None  # what the desktop needs after a window opened
        self.runtime = runtime
        self.work = tempfile.mkdtemp(prefix="work-", dir=runtime)
        self.processes = []
        self.env = dict(os.environ)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.work, "data")
        self.env["XDG_CACHE_HOME"] = os.path.join(self.work, "cache")
        self.env["XDG_SESSION_TYPE"] = "wayland"
        self.env.pop("DISPLAY", None)

    def spawn(self, name, command, **kwargs):
        out = open(os.path.join(self.work, name + ".log"), "w")
        p = subprocess.Popen(command, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True, **kwargs)
        self.processes.append((name, p))
        return p

    def log_of(self, name):
        with open(os.path.join(self.work, name + ".log"), errors="replace") as f:
            return f.read()

    def stop(self, p, sig=signal.SIGTERM):
        if p.poll() is None:
            os.killpg(p.pid, sig)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def stop_all(self):
        for _, p in reversed(self.processes):
            self.stop(p)

    def bus_has(self, name):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                           env=self.env, capture_output=True, text=True)
        return "true" in r.stdout

    def wait_for(self, what, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.1)
        raise Failure(f"{what} within {timeout} s")

    def update_activation_env(self):
        subprocess.run(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                        "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                        "XDG_DATA_HOME", "XDG_CACHE_HOME"], env=self.env, check=True)

    def explain(self):
        r = subprocess.run([self.action, "--explain"], env=self.env, capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise Failure(f"padlark-action --explain failed: {r.stdout}{r.stderr}")
        return r.stdout

    def frontmost(self):
        m = re.search(r"^frontmost app: (.*)$", self.explain(), re.M)
        return m.group(1) if m else ""

    def in_front(self, word, front=None):
        """Whether the reported application id names word ("org.freedesktop.weston.flower")."""
        front = self.frontmost() if front is None else front
        return re.search(r"(^|[.-])" + re.escape(word) + "$", front) is not None

    def open_window(self, name, command, word):
        p = self.spawn(name, command)
        if self.after_open:
            time.sleep(1)
            self.after_open()
        try:
            self.wait_for(f"{word} in front", lambda: self.in_front(word), 20)
        except Failure:
            raise Failure(f"focus reports did not follow to {word} (last: {self.frontmost()!r})")
        log(f"{self.shell}: focus reported: {self.frontmost()}")
        return p

    def follow_three_windows(self):
        self.open_window("flower", ["weston-flower"], "flower")
        clickdot = self.open_window("clickdot", ["weston-clickdot"], "clickdot")
        # Closing the window in front hands focus back: the report follows that too.
        self.stop(clickdot)
        self.wait_for("focus back on weston-flower after closing weston-clickdot", lambda: self.in_front("flower"), 20)
        log(f"{self.shell}: focus reported back: {self.frontmost()}")
        return self.open_window("wev", ["stdbuf", "-oL", "wev"], "wev")

    def chords_in_order(self, wev, before_checking=None, delay=0):
        started = time.monotonic()
        # delay: time after the desktop allowed input for focus to come back from its dialog.
        poster = subprocess.Popen([self.action, "--delay", str(delay)] + ["key:cmd+shift+21"] * CHORDS, env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        answered = False
        while poster.poll() is None and before_checking and not answered and time.monotonic() - started < 60:
            answered = before_checking(False)
            time.sleep(0.5)
        out, _ = poster.communicate(timeout=300)
        if poster.returncode != 0:
            raise Failure(f"padlark-action could not post: {out}")
        expected = CHORD_KEYS * CHORDS

        def keys():
            return [(int(k), int(s)) for k, s in
                    re.findall(r"\bkey: (\d+); state: (\d+)", self.log_of("wev"))]
        try:
            self.wait_for("all keys at wev", lambda: len(keys()) >= len(expected), 30)
        except Failure:
            pass
        got = keys()
        in_order = sum(1 for i in range(CHORDS) if got[i * 6:i * 6 + 6] == CHORD_KEYS)
        down = {}
        for k, s in got:
            down[k] = s
        stuck = sorted(k for k, s in down.items() if s == 1)
        log(f"{self.shell}: chords in order: {in_order} of {CHORDS}; keys left down: {stuck or 'none'}")
        if got != expected:
            raise Failure(f"{in_order} of {CHORDS} chords in order, {len(got)} key events of {len(expected)}, "
                          f"keys left down {stuck}")


def run_kde(d):
    kwin = os.path.join(d.work, "kwin_wayland")
    shutil.copy(shutil.which("kwin_wayland"), kwin)  # a plain copy: the installed one carries a capability
    d.env.update(XDG_CURRENT_DESKTOP="KDE", QT_QPA_PLATFORM="wayland", KDE_FULL_SESSION="true")
    started = time.monotonic()
    d.spawn("kwin", [kwin, "--virtual", "--width", "1280", "--height", "720", "--socket", "padlark-kde",
                     "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"])
    d.wait_for("KWin on the bus", lambda: d.bus_has("org.kde.KWin"), 30)
    d.wait_for("KWin's Wayland socket", lambda: os.path.exists(os.path.join(d.runtime, "padlark-kde")), 30)
    log(f"kde: KWin on the bus and its Wayland socket made in {time.monotonic() - started:.2f} s")
    d.env["WAYLAND_DISPLAY"] = "padlark-kde"
    d.update_activation_env()
    wev = d.follow_three_windows()
    d.chords_in_order(wev)
    killed_instance_is_cleaned_up(d)
    # The settings window as a native client, at whole and fractional scales: a KWin of its own
    # for each, the first one gone first (one KWin per bus).
    for _, p in reversed(d.processes):
        d.stop(p)
    d.processes.clear()
    for scale in ("1", "1.25", "2"):
        padlark_on_kwin(d, kwin, scale)


# KWin tells a script's print() to its log: Padlark's windows, one line each.
KWIN_WINDOWS_SCRIPT = """
const list = workspace.clientList ? workspace.clientList() : workspace.windowList();
for (const c of list) {
    if (c.pid === %d)
        print("padlark-window " + c.width + "x" + c.height + " " + c.caption);
}
"""


def padlark_on_kwin(d, kwin, scale):
    socket = "padlark-kde-" + scale.replace(".", "_")
    env = dict(d.env)
    env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1"
    env["QT_LOGGING_RULES"] = "kwin_scripting.debug=true"  # where a script's print() goes
    name = "kwin-" + scale
    out = open(os.path.join(d.work, name + ".log"), "w")
    # No Xwayland: a window that maps here can only be a Wayland client.
    kwin_p = subprocess.Popen([kwin, "--virtual", "--width", "1280", "--height", "800", "--scale", scale,
                               "--socket", socket, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"],
                              env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    d.processes.append((name, kwin_p))
    d.wait_for(f"KWin at scale {scale} on the bus", lambda: d.bus_has("org.kde.KWin"), 30)
    d.wait_for("its Wayland socket", lambda: os.path.exists(os.path.join(d.runtime, socket)), 30)
    env = dict(d.env, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
    env.pop("DISPLAY", None)
    app_out = open(os.path.join(d.work, f"padlark-{scale}.log"), "w")
    padlark = subprocess.Popen([d.padlark], env=env, stdout=app_out, stderr=subprocess.STDOUT,
                               start_new_session=True)
    d.processes.append((f"padlark-{scale}", padlark))
    script = os.path.join(d.work, f"windows-{scale}.js")
    with open(script, "w") as f:
        f.write(KWIN_WINDOWS_SCRIPT % padlark.pid)

    def windows():
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
                            "--method", "org.kde.kwin.Scripting.loadScript", script, f"padlark-look-{time.monotonic()}"],
                           env=d.env, capture_output=True, text=True)
        m = re.search(r"\((-?\d+),\)", r.stdout)
        if not m or int(m.group(1)) < 0:
            log(f"kde: KWin did not load the window list script: {r.stdout}{r.stderr}")
            return []
        # KWin's versions put a loaded script at /N or at /Scripting/ScriptN.
        for path in (f"/{m.group(1)}", f"/Scripting/Script{m.group(1)}"):
            ran = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", path,
                                  "--method", "org.kde.kwin.Script.run"], env=d.env, capture_output=True, text=True)
            if ran.returncode == 0:
                break
        time.sleep(0.3)
        return re.findall(r"padlark-window (.*)", d.log_of(name))
    seen = []
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not seen:
        seen = windows()
        time.sleep(0.5)
    if not seen:
        raise Failure(f"Padlark's settings window never mapped on KWin at scale {scale}")
    with open(f"/proc/{padlark.pid}/maps") as f:
        maps = f.read()
    if "libQt6WaylandClient" not in maps or "libQt6XcbQpa" in maps:
        raise Failure("Padlark did not draw through Qt's Wayland platform")
    log(f"kde: scale {scale}: Padlark's window is a Wayland client: {seen[-1]}")
    if d.screenshots:
        kwin_screenshot(d, os.path.join(d.screenshots, f"kde-settings-window-scale-{scale}.png"))
    d.stop(padlark)
    d.stop(kwin_p)
    d.wait_for("KWin gone from the bus", lambda: not d.bus_has("org.kde.KWin"), 15)


def kwin_screenshot(d, path):
    """The whole screen through KWin's ScreenShot2, written as a PNG; a note when KWin declines."""
    import dbus
    import struct
    import zlib
    bus = dbus.bus.BusConnection(d.env["DBUS_SESSION_BUS_ADDRESS"])
    shot = bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
    read, write = os.pipe()
    try:
        # In the screen's own pixels, so what a scale does to the text shows.
        meta = shot.CaptureActiveScreen({"native-resolution": True}, dbus.types.UnixFd(write),
                                        dbus_interface="org.kde.KWin.ScreenShot2", timeout=20)
    except dbus.exceptions.DBusException as e:
        os.close(write)
        os.close(read)
        log(f"kde: no screenshot ({e.get_dbus_message()})")
        return
    os.close(write)
    data = b""
    with os.fdopen(read, "rb") as f:
        data = f.read()
    width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
    rows = bytearray()
    for y in range(height):
        # Blue, green, red, alpha in memory: swap blue and red, and draw it opaque.
        row = bytearray(data[y * stride:y * stride + 4 * width])
        row[0::4], row[2::4] = row[2::4], row[0::4]
        row[3::4] = b"\xff" * width
        rows += b"\x00" + row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
    log(f"kde: screenshot {path} ({width}x{height})")


def killed_instance_is_cleaned_up(d):
    folder = os.path.join(d.runtime, "padlark")
    before = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    p = d.spawn("killed", [d.action, "--delay", "600", "key:shift"])
    d.wait_for("the killed instance's script copy", lambda: len(set(os.listdir(folder)) - before) == 1
               if os.path.isdir(folder) else False, 20)
    left = (set(os.listdir(folder)) - before).pop()
    plugin = left[:-3]
    time.sleep(1)  # let KWin load and run it
    d.stop(p, signal.SIGKILL)

    def loaded():
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
                            "--method", "org.kde.kwin.Scripting.isScriptLoaded", plugin],
                           env=d.env, capture_output=True, text=True)
        return "true" in r.stdout
    if not loaded():
        raise Failure(f"the killed instance's script {plugin} was never loaded")
    d.explain()
    if os.path.exists(os.path.join(folder, left)) or loaded():
        raise Failure(f"the killed instance's script {plugin} was left behind")
    log("kde: a killed instance's script was unloaded and its copy removed by the next start")


def run_gnome(d):
    system_bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                capture_output=True, text=True, check=True).stdout.split()
    d.env["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus[0]
    d.system_bus_pid = int(system_bus[1])
    d.env.update(XDG_CURRENT_DESKTOP="GNOME", QT_QPA_PLATFORM="wayland", GSETTINGS_BACKEND="keyfile")
    # Padlark's extension, as the General page installs it, switched on for this Shell's start.
    ext = os.path.join(d.env["XDG_DATA_HOME"], "gnome-shell", "extensions", "focused-app@quillmere.padlark")
    os.makedirs(ext)
    shutil.copy(os.path.join(SOURCE, "packaging", "gnome-shell", "metadata.json"), ext)
    version = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout
    major = int(re.search(r"(\d+)", version).group(1))
    source = "extension-43.js" if major < 45 else "extension.js"
    shutil.copy(os.path.join(SOURCE, "packaging", "gnome-shell", source), os.path.join(ext, "extension.js"))
    # The test's own window on the Shell: lets it read the Shell's state and take screenshots.
    unsafe = os.path.join(d.env["XDG_DATA_HOME"], "gnome-shell", "extensions", UNSAFE_UUID)
    os.makedirs(unsafe)
    with open(os.path.join(unsafe, "metadata.json"), "w") as f:
        f.write('{"uuid": "%s", "name": "Test access", "description": "Tests only", "shell-version": ["%d"]}'
                % (UNSAFE_UUID, major))
    with open(os.path.join(unsafe, "extension.js"), "w") as f:
        f.write(UNSAFE_43 if major < 45 else UNSAFE_45)
    # Padlark's icon where an installed Padlark puts it, so the indicator shows it.
    icons = os.path.join(d.env["XDG_DATA_HOME"], "icons", "hicolor", "scalable", "apps")
    os.makedirs(icons)
    shutil.copy(os.path.join(SOURCE, "packaging", "icons", "quillmere.padlark.svg"), icons)
    subprocess.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
                    f"['focused-app@quillmere.padlark', '{UNSAFE_UUID}']"], env=d.env, check=True)
    started = time.monotonic()
    d.spawn("gnome-shell", ["gnome-shell", "--wayland", "--headless", "--virtual-monitor", "1280x720", "--no-x11",
                            "--wayland-display", "padlark-gnome"])
    d.wait_for("GNOME Shell on the bus", lambda: d.bus_has("org.gnome.Shell"), 60)
    d.wait_for("GNOME Shell's Wayland socket", lambda: os.path.exists(os.path.join(d.runtime, "padlark-gnome")), 60)
    log(f"gnome: GNOME Shell on the bus and its Wayland socket made in {time.monotonic() - started:.2f} s")
    d.env["WAYLAND_DISPLAY"] = "padlark-gnome"
    d.update_activation_env()
    # It starts in the overview, where no window has focus (and may go back to it when no window
    # is left).
    def leave_overview():
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                        "--method", "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive",
                        "<false>"], env=d.env, capture_output=True)
    leave_overview()
    d.after_open = leave_overview
    # Keys pressed through mutter's own remote desktop, as a person at the keyboard would.
    d.wait_for("mutter's remote desktop on the bus", lambda: d.bus_has("org.gnome.Mutter.RemoteDesktop"), 30)
    keys = subprocess.Popen([d.helper], env=d.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            start_new_session=True)
    d.processes.append(("mutter-keys", keys))
    if keys.stdout.readline().strip() != "ready":
        raise Failure("mutter's remote desktop did not start a session")

    def press(chord):
        keys.stdin.write(" ".join(f"{k:x}" for k in chord) + "\n")
        keys.stdin.flush()
        reply = keys.stdout.readline().strip()
        if reply != "ok":
            raise Failure(f"mutter's remote desktop did not press {chord}: {reply}")
    wev = d.follow_three_windows()
    gnome_chords(d, wev, press)
    for name in ("wev", "flower"):
        d.stop(dict(d.processes)[name])
    padlark_on_gnome(d)
    # Fractional and whole scales: a Shell of its own on a screen big enough for both.
    for _, p in reversed(d.processes):
        d.stop(p)
    d.processes.clear()
    gnome_scales(d, leave_overview)


def display_config(d, method, *args):
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                        "/org/gnome/Mutter/DisplayConfig", "--method", "org.gnome.Mutter.DisplayConfig." + method,
                        *args], env=d.env, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise Failure(f"mutter's display configuration refused {method}: {r.stderr.strip()}")
    return r.stdout


def gnome_scales(d, leave_overview):
    subprocess.run(["gsettings", "set", "org.gnome.mutter", "experimental-features", "['scale-monitor-framebuffer']"],
                   env=d.env, check=True)
    d.wait_for("the first Shell gone from the bus", lambda: not d.bus_has("org.gnome.Shell"), 30)
    d.spawn("gnome-shell-scaled", ["gnome-shell", "--wayland", "--headless", "--virtual-monitor", "2560x1600",
                                   "--no-x11", "--wayland-display", "padlark-gnome-scaled"])
    d.wait_for("the second Shell on the bus", lambda: d.bus_has("org.gnome.Shell"), 60)
    d.wait_for("its Wayland socket", lambda: os.path.exists(os.path.join(d.runtime, "padlark-gnome-scaled")), 60)
    d.env["WAYLAND_DISPLAY"] = "padlark-gnome-scaled"
    d.wait_for("its display configuration", lambda: d.bus_has("org.gnome.Mutter.DisplayConfig"), 30)
    d.wait_for("the test's access to the Shell", lambda: shell_eval(d, "1") == "1", 30)
    leave_overview()
    for scale in (1.25, 2.0):
        state = display_config(d, "GetCurrentState")
        serial = re.match(r"\(uint32 (\d+),", state).group(1)
        connector, mode = re.search(r"\[\(\('([^']+)'.*?\[\('([^']+)'", state).groups()
        if not re.search(r"\b%s\b" % re.escape(repr(scale)), state.split("{")[0]):
            raise Failure(f"mutter offers no scale {scale} for {mode}")
        display_config(d, "ApplyMonitorsConfig", serial, "1",
                       f"[(0, 0, {scale!r}, uint32 0, true, [('{connector}', '{mode}', @a{{sv}} {{}})])]",
                       "@a{sv} {}")
        env = dict(d.env, QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY", None)
        out = open(os.path.join(d.work, f"padlark-{scale}.log"), "w")
        padlark = subprocess.Popen([d.padlark], env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        d.processes.append((f"padlark-{scale}", padlark))
        windows = ""
        deadline = time.monotonic() + 30
        # Until it is mapped: a window the Shell has only just heard of has no size yet.
        while time.monotonic() < deadline and (not windows or windows.endswith(":0x0")):
            windows = (shell_eval(d, PADLARK_WINDOWS % padlark.pid) or "").strip('"')
            time.sleep(0.3)
        if not windows or windows.endswith(":0x0") or any(not w.startswith("0:") for w in windows.split("|")):
            raise Failure(f"at scale {scale}, Padlark's windows: {windows!r} (a Wayland client's start with 0:)")
        scale_now = shell_eval(d, "global.display.get_monitor_scale(0)")
        log(f"gnome: scale {scale_now}: Padlark's window is a Wayland client: {windows}")
        leave_overview()
        time.sleep(1)
        shell_screenshot(d, f"gnome-settings-window-scale-{scale:g}.png")
        d.stop(padlark)
        d.wait_for("Padlark gone from the bus", lambda: not d.bus_has("quillmere.padlark"), 15)


# Switched on beside Padlark's extension in the test's Shell only: opens the Shell's Eval and
# Screenshot calls to the test, as GNOME's own test runs do.
UNSAFE_UUID = "test-access@padlark.test"
UNSAFE_43 = """function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
"""
UNSAFE_45 = """export default class TestAccess {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
"""


def shell_eval(d, script):
    """The value of script in the Shell, as the JSON text it returns; None when it failed."""
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                        "--method", "org.gnome.Shell.Eval", script], env=d.env, capture_output=True, text=True,
                       timeout=30)
    m = re.match(r"^\((true|false), '(.*)'\)$", r.stdout.strip(), re.S)
    if not m or m.group(1) != "true":
        return None
    return m.group(2)


def shell_screenshot(d, name):
    if not d.screenshots:
        return
    path = os.path.join(d.screenshots, name)
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                        "/org/gnome/Shell/Screenshot", "--method", "org.gnome.Shell.Screenshot.Screenshot",
                        "false", "false", path], env=d.env, capture_output=True, text=True, timeout=30)
    if "true" not in r.stdout or not os.path.exists(path):
        raise Failure(f"the Shell took no screenshot {name}: {r.stdout}{r.stderr}")
    log(f"gnome: screenshot {path}")


INDICATOR = "imports.ui.main.panel.statusArea['focused-app@quillmere.padlark']"
# The indicator's menu as "title|title|---|...", switches with [x] or [ ], insensitive entries
# in parentheses; "" while there is no indicator.
INDICATOR_MENU = """(() => {
    const b = %s;
    if (!b) return '';
    const P = imports.ui.popupMenu;
    return b.menu._getMenuItems().map(i => {
        if (i instanceof P.PopupSeparatorMenuItem) return '---';
        let t = i.label ? i.label.text : '?';
        if (i instanceof P.PopupSwitchMenuItem) t += i.state ? ' [x]' : ' [ ]';
        return i.reactive ? t : '(' + t + ')';
    }).join('|');
})()""" % INDICATOR
# Padlark's windows: "client type:title:width x height" each (client type 0 is Wayland).
PADLARK_WINDOWS = """global.get_window_actors().map(a => a.meta_window)
    .filter(w => w.get_pid() === %d)
    .map(w => w.get_client_type() + ':' + w.get_title() + ':' + w.get_frame_rect().width + 'x' +
        w.get_frame_rect().height).join('|')"""


def padlark_on_gnome(d):
    env = dict(d.env)
    env.pop("DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "wayland"
    # Where the indicator is, the tray menu is there: Padlark runs only while its name is on the bus.
    if shell_eval(d, INDICATOR_MENU) != '""':
        raise Failure("the indicator is in the top bar before Padlark runs")
    out = open(os.path.join(d.work, "padlark.log"), "w")
    padlark = subprocess.Popen([d.padlark], env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    d.processes.append(("padlark", padlark))
    menu = ""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and "Quit Padlark" not in menu:
        menu = (shell_eval(d, INDICATOR_MENU) or "").strip('"')
        time.sleep(0.3)
    log(f"gnome: the indicator's menu: {menu}")
    entries = menu.split("|")
    for wanted in ("Enabled [x]", "Settings…", "Quit Padlark"):
        if wanted not in entries:
            raise Failure(f"the indicator's menu has no {wanted!r}: {menu!r}")
    # No tray on GNOME: the settings window opens at start, as a Wayland client of the Shell.
    windows = ""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and (not windows or windows.endswith(":0x0")):
        windows = (shell_eval(d, PADLARK_WINDOWS % padlark.pid) or "").strip('"')
        time.sleep(0.3)
    log(f"gnome: Padlark's windows: {windows}")
    if not windows or windows.endswith(":0x0"):
        raise Failure("Padlark's settings window never mapped on the Shell")
    if any(not w.startswith("0:") for w in windows.split("|")):
        raise Failure(f"a Padlark window is not a Wayland client: {windows}")
    shell_screenshot(d, "gnome-settings-window.png")
    # The menu open as a person opens it, then the switch flipped from it reaches Padlark.
    shell_eval(d, INDICATOR + ".menu.open(false)")
    time.sleep(1)
    shell_screenshot(d, "gnome-top-bar-indicator.png")
    shell_eval(d, "(() => { const m = %s.menu; const s = m._getMenuItems().find(i => i.label && "
                  "i.label.text === 'Enabled'); s.toggle(); })()" % INDICATOR)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and "Padlark is off" not in menu:
        menu = (shell_eval(d, INDICATOR_MENU) or "").strip('"')
        time.sleep(0.3)
    log(f"gnome: after switching it off from the indicator: {menu}")
    if "Padlark is off" not in menu or "Enabled [ ]" not in menu:
        raise Failure(f"switching Padlark off from the indicator did not reach it: {menu!r}")
    shell_eval(d, INDICATOR + ".menu.close(false)")
    d.stop(padlark)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and menu:
        menu = (shell_eval(d, INDICATOR_MENU) or "").strip('"')
        time.sleep(0.3)
    if menu:
        raise Failure(f"the indicator stayed after Padlark quit: {menu!r}")
    log("gnome: the indicator carries the tray menu, follows Padlark's state and leaves with it")


# Keys tried on the consent dialog, in turn, until it goes.
CONSENT_ANSWERS = [[0xff0d], [0xff09, 0xff0d], [0xff09, 0xff09, 0xff0d], [0x20]]
WINDOWS = ["wev", "flower", "clickdot"]


def gnome_chords(d, wev, press):
    # GNOME asks first: its dialog is answered with keys, as a person would answer it.
    def answer(dialog_seen):
        front = d.frontmost()
        if not front or any(d.in_front(w, front) for w in WINDOWS):
            return False
        log(f"gnome: the consent dialog is in front ({front})")
        for attempt in CONSENT_ANSWERS:
            for sym in attempt:
                press([sym])
            time.sleep(1.5)
            if any(d.in_front(w) for w in WINDOWS):
                log(f"gnome: answered the consent dialog with keysyms {[hex(k) for k in attempt]}")
                return True
        raise Failure("the consent dialog could not be answered")

    d.chords_in_order(wev, before_checking=answer, delay=3)


def inner(args):
    d = Desktop(args.inner, args.action, args.helper, args.runtime, args.padlark, args.screenshots)
    try:
        (run_kde if args.inner == "kde" else run_gnome)(d)
        return 0
    except Failure as e:
        log(f"{args.inner}: FAILED: {e}")
        for name, _ in d.processes:
            tail = d.log_of(name).splitlines()[-15:]
            if tail:
                log(f"--- last lines of {name}:")
                print("\n".join(tail), flush=True)
        return 1
    finally:
        d.stop_all()
        if getattr(d, "system_bus_pid", 0):
            os.kill(d.system_bus_pid, signal.SIGTERM)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--only", choices=["kde", "gnome"])
    parser.add_argument("--inner", choices=["kde", "gnome"], help=argparse.SUPPRESS)
    parser.add_argument("--action", help=argparse.SUPPRESS)
    parser.add_argument("--runtime", help=argparse.SUPPRESS)
    parser.add_argument("--helper", help=argparse.SUPPRESS)
    parser.add_argument("--padlark", help=argparse.SUPPRESS)
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
