#!/usr/bin/python3
"""The tray application from the outside: start-up time, idle wake-ups and idle memory.

Run it on a private session bus and a private X server, with a fresh home:

    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
        bench/app/app_idle_bench.py build/app/padlark [other/padlark ...] [--runs 5] [--idle 60]

It stands in for the desktop's tray host: it owns org.kde.StatusNotifierWatcher on the session
bus and says a host is registered, so Qt registers a StatusNotifierItem. For each run it starts
the program with an empty HOME and records

  start-up   from just before exec to the RegisterStatusNotifierItem call (the icon registered),
  and, in one more run of each program, after a settling pause of 10 s:
  wake-ups   voluntary + involuntary context switches of all the process's threads over --idle
             seconds (/proc/PID/task/*/status), per second,
  memory     VmRSS, RssAnon and the private anonymous part (/proc/PID/smaps_rollup).
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"

# Qt reads the watcher's properties through its introspection data, so they must be listed.
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.registered_at = None

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, service):
        if self.registered_at is None:
            self.registered_at = time.monotonic()
        self.items.append(str(service))
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def context_switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def memory(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("VmRSS", "RssAnon", "RssFile", "Threads"):
                out[key] = line.split()[1]
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Private_Dirty") or line.startswith("Anonymous"):
                out[line.split(":")[0]] = line.split()[1]
    return out


def wait_until(loop_ctx, predicate, timeout):
    end = time.monotonic() + timeout
    while not predicate() and time.monotonic() < end:
        loop_ctx.iteration(False) or time.sleep(0.001)
    return predicate()


def one_run(program, watcher, ctx, idle_seconds, measure):
    home = tempfile.mkdtemp(prefix="padlark-bench-home-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), QT_QPA_PLATFORM="xcb")
    watcher.registered_at = None
    watcher.items.clear()
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    result = {}
    try:
        if not wait_until(ctx, lambda: watcher.registered_at is not None, 30):
            result["startup_ms"] = None
        else:
            result["startup_ms"] = (watcher.registered_at - start) * 1000.0
        if measure:
            # Let start-up work (fonts, icon theme, first refreshes) finish before counting.
            wait_until(ctx, lambda: False, 10)
            before = context_switches(proc.pid)
            wait_until(ctx, lambda: False, idle_seconds)
            after = context_switches(proc.pid)
            result["wakeups_per_s"] = (after - before) / idle_seconds
            result["memory_kB"] = memory(proc.pid)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+", help="one program, or several to compare in one run")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=60)
    args = parser.parse_args()
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not os.environ.get("DISPLAY"):
        sys.exit("run under dbus-run-session and xvfb-run (see the top of this file)")

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)  # noqa: F841 - held for the whole run
    watcher = Watcher(bus)
    ctx = GLib.MainContext.default()

    # Start-up runs alternate between the programs, so a change of load hits them alike.
    startups = {p: [] for p in args.programs}
    for i in range(args.runs):
        for program in args.programs:
            r = one_run(program, watcher, ctx, args.idle, measure=False)
            startups[program].append(r["startup_ms"])
            print(f"{program} run {i + 1}: exec -> tray icon registered "
                  + (f"{r['startup_ms']:.0f} ms" if r["startup_ms"] is not None else "never"), flush=True)
    for program in args.programs:
        r = one_run(program, watcher, ctx, args.idle, measure=True)
        good = [s for s in startups[program] if s is not None]
        print(f"== {program}")
        if good:
            print(f"start-up: median {statistics.median(good):.0f} ms, min {min(good):.0f} ms over {len(good)} runs")
        print(f"idle wake-ups: {r['wakeups_per_s']:.3f} per second over {args.idle:.0f} s")
        m = r["memory_kB"]
        print("idle memory: VmRSS {VmRSS} kB, RssAnon {RssAnon} kB, RssFile {RssFile} kB, "
              "Private_Dirty {Private_Dirty} kB, Anonymous {Anonymous} kB, threads {Threads}".format(**m), flush=True)


if __name__ == "__main__":
    main()
