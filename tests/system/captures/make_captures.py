#!/usr/bin/env python3
"""Writes the guest scenarios' remote records (padlark-capture's text form) from finger paths.

Run it after changing a path; the .capture files it writes are committed beside it.
A finger is 7 bytes: x low, x high bits, y (signed), two unknown, pressure, one unknown. x and y
are given from 0 to 1 (y from bottom to top) and mapped onto the raw ranges of the remote table.
x's high bits are written as a real remote sends them (four bits for the upper end of the range).
"""
import math
import os

RAW_X = (230, 2480)
RAW_Y = (-68, 38)
RESTING = 0x1E
HERE = os.path.dirname(os.path.abspath(__file__))


def finger(x, y, pressure=RESTING):
    rx = round(RAW_X[0] + x * (RAW_X[1] - RAW_X[0]))
    ry = round(RAW_Y[0] + y * (RAW_Y[1] - RAW_Y[0]))
    return [rx & 0xFF, (rx >> 8) & 0x0F, ry & 0xFF, 0, 0, pressure, 0]


class Record:
    def __init__(self, product, about):
        self.product = product
        self.lines = [f"# {line}" for line in about.strip().splitlines()] + [f"0 hid-attach {product}"]
        self.count = 0

    def report(self, ms, data):
        self.lines.append(f"{ms} hid {self.product} " + " ".join(f"{b:02X}" for b in data))

    # The first generation: one report id for touches and buttons, fingers counted.
    def gen1(self, ms, fingers, buttons=0):
        self.count = (self.count + 1) & 0xFF
        payload = [len(fingers), buttons, 0x32, 0, 0, self.count]
        for f in fingers:
            payload += f
        if not fingers:
            payload += [0] * 7
        self.report(ms, [0x01] + payload)

    # The second generation: an 11-byte touch report with one finger, a 2-byte button field.
    def gen2_touch(self, ms, f):
        self.report(ms, [0x02, 0, 0, 0, 0] + (f if f else [0] * 7))

    def gen2_buttons(self, ms, mask):
        self.report(ms, [0x03, mask & 0xFF, mask >> 8])

    def write(self, name):
        with open(os.path.join(HERE, name), "w") as out:
            out.write("\n".join(self.lines) + "\n")


def touch(record, gen, start, path, step=10, lift=True):
    """Plays a path of (x, y) points every `step` ms; returns the time after the lift."""
    t = start
    for x, y in path:
        if gen == 1:
            record.gen1(t, [finger(x, y)])
        else:
            record.gen2_touch(t, finger(x, y))
        t += step
    if lift:
        if gen == 1:
            record.gen1(t, [])
        else:
            record.gen2_touch(t, None)
    return t


def line(x0, y0, x1, y1, n):
    return [(x0 + (x1 - x0) * i / (n - 1), y0 + (y1 - y0) * i / (n - 1)) for i in range(n)]


for gen, pid in ((1, 614), (2, 788)):
    r = Record(pid, "A tap in the centre of the pad, held for 30 ms.")
    touch(r, gen, 100, [(0.5, 0.5)] * 3)
    r.write(f"gen{gen}_tap.capture")

    r = Record(pid, "A finger sliding from x 0.4 to 0.6 in 90 ms: pointer motion to the right.")
    touch(r, gen, 100, line(0.40, 0.5, 0.60, 0.5, 10))
    r.write(f"gen{gen}_drag.capture")

    r = Record(pid, """A finger rests in the centre and presses the pad (a click: the left button goes down),
then the remote falls silent and goes away without a lift or a release.""")
    r2 = touch(r, gen, 500, [(0.5, 0.5)] * 3, lift=False)
    if gen == 1:
        for k in range(5):
            r.gen1(r2 + 10 * k, [finger(0.5, 0.5)], buttons=0x80)
    else:
        r.gen2_buttons(r2, 0x0008)
        for k in range(5):
            r.gen2_touch(r2 + 10 * k, finger(0.5, 0.5))
    r.write(f"gen{gen}_lost_mid_touch.capture")

r = Record(614, """Sliding up the strip along the right edge (x 0.97) from y 0.3 to 0.7 in 190 ms: scrolls up.
Raw x 2413 needs four high bits.""")
touch(r, 1, 100, line(0.97, 0.30, 0.97, 0.70, 20))
r.write("gen1_edge_scroll.capture")

r = Record(788, """Three quarters of a turn clockwise round the ring (radius 0.3 from the centre) in 270 ms:
scrolls down.""")
path = []
for i in range(28):
    a = math.radians(90 - i * 10)  # from the top, clockwise
    path.append((0.5 + 0.3 * math.cos(a), 0.5 + 0.3 * math.sin(a)))
touch(r, 2, 100, path)
r.write("gen2_ring_scroll.capture")

r = Record(614, """Half a second after the remote appears, a finger lands in the centre with the pad already
pressed: the click is in the touch's first report. Released 100 ms later, then the lift.""")
for k in range(10):
    r.gen1(500 + 10 * k, [finger(0.5, 0.5)], buttons=0x80)
r.gen1(600, [finger(0.5, 0.5)])
r.gen1(610, [])
r.write("gen1_click_first_report.capture")
