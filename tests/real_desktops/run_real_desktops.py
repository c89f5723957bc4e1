#!/usr/bin/env python3
"""Padlark against the real desktops, headless: KWin and GNOME Shell, each with the desktop
portal and its back-end, run one after the other as an unprivileged user inside its own
dbus-run-session and XDG_RUNTIME_DIR.

For each shell: the shell's focus reports (Padlark's KWin script, its GNOME Shell extension)
follow three windows; 200 chords posted through the portal reach a Wayland client (wev) in
order with no key left down. On KWin also: a killed Padlark's script is cleaned up by the next.

    run_real_desktops.py --build BUILD_DIR [--only kde|gnome]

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
    for built in (action, helper):
        if not os.access(built, os.X_OK):
            print(f"real-desktops: {built} is not built", file=sys.stderr)
            return 2
    # Xwayland's socket folder: KWin wants it even when no X11 client comes.
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    if os.geteuid() == 0:
        os.chmod("/tmp/.X11-unix", 0o1777)
    failed = []
    for shell in shells:
        # The system's Python: one under root's home cannot be run by the desktops' user.
        python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
        command = [python, os.path.abspath(__file__), "--inner", shell, "--action", action, "--helper", helper]
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "XDG_", "WAYLAND_", "DISPLAY", "QT_", "GSETTINGS"))}
        if os.geteuid() == 0:
            user = ensure_user()
            runtime = tempfile.mkdtemp(prefix="padlark-desktops-run-")
            os.chown(runtime, user.pw_uid, user.pw_gid)
            os.chmod(runtime, 0o700)
            env.update(HOME=user.pw_dir, USER=USER, LOGNAME=USER)
            command = ["runuser", "-u", USER, "--"] + ["env"] + [f"{k}={v}" for k, v in env.items()] + \
                      ["dbus-run-session", "--"] + command + ["--runtime", runtime]
        else:
            runtime = tempfile.mkdtemp(prefix="padlark-desktops-run-")
            command = ["dbus-run-session", "--"] + command + ["--runtime", runtime]
        started = time.monotonic()
        code = subprocess.run(command, env=env, timeout=900).returncode
        log(f"{shell}: {'passed' if code == 0 else 'FAILED'} in {time.monotonic() - started:.1f} s")
        if code != 0:
            failed.append(shell)
        shutil.rmtree(runtime, ignore_errors=True)
    return 1 if failed else 0


# ---------------------------------------------------------------- inner part (the desktop's user)

class Desktop:
    def __init__(self, shell, action, helper, runtime):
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
    subprocess.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", "['focused-app@quillmere.padlark']"],
                   env=d.env, check=True)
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
    d = Desktop(args.inner, args.action, args.helper, args.runtime)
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
    args = parser.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
