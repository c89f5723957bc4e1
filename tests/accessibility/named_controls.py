#!/usr/bin/python3
"""Every control of the settings window that takes the keyboard focus has a name a screen reader
can say: the real program on Xvfb with Qt's accessibility always on, its tree read over AT-SPI
on a private session bus (and the accessibility bus that bus starts), every page visited.

    named_controls.py PADLARK_PROGRAM

Exits 0 when every focusable control on every page is named, 1 with the list of those that are
not, 77 when Xvfb or the AT-SPI libraries are missing.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
PAGES = ("General", "Pointer", "Taps", "Scrolling", "Gestures", "Buttons", "Apps", "Voice")


def start_bus():
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                              text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        raise SystemExit("dbus-daemon printed no address")
    return daemon, address


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("Xvfb gave no display number")
    return xvfb, ":" + number


def walk(node, path, out):
    """(role, path, name) of every focusable node under node."""
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
        states = node.get_state_set()
        count = node.get_child_count()
    except Exception:  # a node that went away while we read it
        return
    here = path + [f"{role}:{name}" if name else role]
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    if states.contains(Atspi.StateType.FOCUSABLE) and role not in ("frame", "window", "dialog", "page tab list"):
        out.append((role, " > ".join(here + [near(node)]), name, states.contains(Atspi.StateType.SHOWING)))
    # A drop-down's own list is read through the drop-down, which carries the name.
    if role == "combo box":
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, here, out)


def near(node):
    """Where a node is, for a person reading the failure: the texts beside it."""
    try:
        parent = node.get_parent()
        texts = [parent.get_child_at_index(i).get_name() for i in range(parent.get_child_count())]
        texts += [parent.get_name()]
        return "beside " + repr([t for t in texts if t][:3])
    except Exception:
        return ""


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    if not shutil.which("Xvfb") or not shutil.which("dbus-daemon"):
        print("Xvfb and dbus-daemon are needed")
        return SKIP
    try:
        import gi
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        print("python3-gi and gir1.2-atspi-2.0 are needed")
        return SKIP

    bus, address = start_bus()
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="padlark-a11y-")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", NO_AT_BRIDGE="0")
    env.pop("WAYLAND_DISPLAY", None)
    app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        from gi.repository import Atspi
        Atspi.init()
        window = None
        # A sanitizer build on a busy machine takes its time to start.
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and window is None:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                a = desktop.get_child_at_index(i)
                if a is not None and a.get_process_id() == app.pid:
                    for j in range(a.get_child_count()):
                        w = a.get_child_at_index(j)
                        if w is not None and w.get_name() == "Padlark":
                            window = w
            time.sleep(0.3)
        if window is None:
            print("the settings window never showed in the accessibility tree")
            return 1

        # The sidebar's entries: each opens its page, whose controls are then read.
        found = []
        walk(window, [], found)
        sidebar = [n for n in all_nodes(window) if safe_role(n) == "push button" and n.get_name() in PAGES]
        pages = [n.get_name() for n in sidebar]
        print("pages:", ", ".join(pages))
        if pages != list(PAGES):
            print("the sidebar does not list every page in order")
            return 1
        for item in sidebar:
            select(item)
            time.sleep(0.8)
            walk(window, [], found)
        unnamed = {}
        named = set()
        for role, path, name, showing in found:
            if not showing:  # a hidden control takes no focus; its page is visited on its own
                continue
            if name:
                named.add(path)
            else:
                unnamed.setdefault(path, role)
        print(f"focusable controls seen: {len(named) + len(unnamed)}")
        for path in sorted(unnamed):
            print(f"UNNAMED {unnamed[path]}: {path}")
        return 1 if unnamed else 0
    finally:
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
        for p in (xvfb, bus):
            p.terminate()
            p.wait()
        shutil.rmtree(home, ignore_errors=True)


def safe_role(node):
    try:
        return node.get_role_name()
    except Exception:
        return ""


def all_nodes(node):
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from all_nodes(child)


def select(item):
    """Opens a sidebar entry as a screen reader would: its own action, else the list's selection."""
    try:
        actions = item.get_action_iface()
        if actions and actions.get_n_actions() > 0:
            actions.do_action(0)
            return
    except Exception:
        pass
    parent = item.get_parent()
    selection = parent.get_selection_iface() if parent else None
    if selection:
        selection.select_child(item.get_index_in_parent())


if __name__ == "__main__":
    sys.exit(main())
