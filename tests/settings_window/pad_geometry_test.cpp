// The pad picture's and the contact meter's numbers for the settings and touches users meet.
#include <QtTest>

#include "settings_window/contact_meter.h"
#include "settings_window/pad_geometry.h"
#include "settings_window/slider_row.h"

using namespace padlark::ui;

namespace {
// A selected pid of 614 with a square middle zone 0.22 wide, minimum touch 0.8, ring scrolling
// off, and the edge strip on from x = 0.95.
PadSettings squareDefaults() {
    PadSettings s;
    s.selected = 614;
    s.center_size = "0.22";
    s.square_center = "1";
    s.min_touch_size = "0.8";
    s.circle_scroll = "0";
    s.circle_min_radius = "0.36";
    s.edge_scroll = "1";
    s.edge_scroll_x = "0.95";
    return s;
}

// A single finger report. Its default size of 1.2 is above the 0.8 minimum in squareDefaults, so
// the touch counts unless a test passes a lighter one.
PadTouch fingerAt(double x, double y, double size = 1.2, int pid = 614) {
    PadTouch t;
    t.pid = pid;
    t.fingers = 1;
    t.x = x;
    t.y = y;
    t.size = size;
    return t;
}
}  // namespace

class PadGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void middleZoneAndChevrons() {
        PadSettings s = squareDefaults();
        // 74.8 is 2 × 0.22 × 170, so the picture is 170 units across and center_size is half the
        // middle zone's side.
        QCOMPARE(PadGeometry::middleSide(s), 74.8);
        QVERIFY(qFuzzyCompare(PadGeometry::zoneReach(s), 0.86));
        const double p = PadGeometry::zoneReach(s);
        // 23.8 is 0.14 × 170, where 0.14 is half of the 0.5 − 0.22 gap between the middle zone and
        // the edge. Zone 1 sits at the top and 2 at the bottom, zone 3 at the left and 4 at the
        // right, and zone 0 is the centre (85, 85).
        QVERIFY(qFuzzyCompare(PadGeometry::zoneCenter(1, p).y(), 23.8));        // up: 23.8 from the top
        QVERIFY(qFuzzyCompare(170 - PadGeometry::zoneCenter(2, p).y(), 23.8));  // down: from the bottom
        QVERIFY(qFuzzyCompare(PadGeometry::zoneCenter(3, p).x(), 23.8));
        QVERIFY(qFuzzyCompare(170 - PadGeometry::zoneCenter(4, p).x(), 23.8));
        QCOMPARE(PadGeometry::zoneCenter(0, p), QPointF(85, 85));

        // A center_size that does not parse falls back to the defaults, which give the same
        // numbers as 0.22.
        s.center_size = "wide";  // not a number: the defaults
        QVERIFY(qFuzzyCompare(PadGeometry::zoneReach(s), 0.86));
        QCOMPARE(PadGeometry::middleSide(s), 74.8);
    }

    void activeZone_data() {
        QTest::addColumn<QString>("square");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("zone");  // -1: none
        // Offset (0.2, 0.05) from the centre lies about 0.206 away, inside a radius of 0.22, so
        // even the round middle catches it. At x = 0.75 the offset of 0.25 passes the square's
        // 0.22 half side, which gives zone 4.
        QTest::newRow("round middle, inside the circle") << "0" << 0.7 << 0.55 << 1.2 << 614 << 0;
        QTest::newRow("square middle, inside the square") << "1" << 0.7 << 0.55 << 1.2 << 614 << 0;
        QTest::newRow("right of the middle") << "1" << 0.75 << 0.5 << 1.2 << 614 << 4;
        // (0.68, 0.68) is 0.18 off on both axes. That is inside the square's half side of 0.22,
        // but about 0.255 from the centre, so outside the circle, and the round case gives zone 1.
        // Touch y grows upward, so 0.9 is the top.
        QTest::newRow("square corner outside the circle") << "0" << 0.68 << 0.68 << 1.2 << 614 << 1;
        QTest::newRow("same corner inside the square") << "1" << 0.68 << 0.68 << 1.2 << 614 << 0;
        QTest::newRow("top edge (y grows upward)") << "1" << 0.5 << 0.9 << 1.2 << 614 << 1;
        QTest::newRow("bottom edge") << "1" << 0.55 << 0.1 << 1.2 << 614 << 2;
        QTest::newRow("left edge") << "1" << 0.1 << 0.45 << 1.2 << 614 << 3;
        // Size 0.5 is under the 0.8 minimum, and pid 788 is not the selected 614, so neither touch
        // lights a zone.
        QTest::newRow("too light to count") << "1" << 0.9 << 0.5 << 0.5 << 614 << -1;
        QTest::newRow("another remote's touch") << "1" << 0.9 << 0.5 << 1.2 << 788 << -1;
    }
    void activeZone() {
        QFETCH(QString, square);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, size);
        QFETCH(int, pid);
        QFETCH(int, zone);
        PadSettings s = squareDefaults();
        s.square_center = square.toStdString();
        const auto got = PadGeometry::activeZone(s, fingerAt(x, y, size, pid));
        QCOMPARE(got.value_or(-1), zone);
    }

    void noFingerLightsNothing() {
        PadSettings s = squareDefaults();
        PadTouch t = fingerAt(0.5, 0.5);
        t.fingers = 0;
        // With no finger down, there is neither a lit zone nor a dot, whatever the coordinates
        // say.
        QVERIFY(!PadGeometry::activeZone(s, t));
        QVERIFY(!PadGeometry::dotShown(s, t));
    }

    void ring_data() {
        QTest::addColumn<QString>("radius");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("line");
        // Ring width is (0.5 − radius) × 170: 0.36 gives 23.8 and 0.49 gives 1.7. The line is
        // drawn at least 4 wide, and a radius that does not parse falls back to 0.36's value.
        QTest::newRow("0.36") << "0.36" << 23.8 << 23.8;
        QTest::newRow("0.49 is drawn 4 wide") << "0.49" << 1.7 << 4.0;
        QTest::newRow("not a number") << "x" << 23.8 << 23.8;
    }
    void ring() {
        QFETCH(QString, radius);
        QFETCH(double, width);
        QFETCH(double, line);
        PadSettings s = squareDefaults();
        s.round = true;
        s.circle_min_radius = radius.toStdString();
        QVERIFY(qFuzzyCompare(PadGeometry::ringWidth(s), width));
        QVERIFY(qFuzzyCompare(PadGeometry::ringLineWidth(s), line));
    }

    void ringActivity() {
        PadSettings s = squareDefaults();
        s.round = true;
        s.circle_scroll = "1";
        // (0.5, 0.9) is 0.4 from the centre, past the 0.36 radius, so it is on the ring. (0.6,
        // 0.6) is about 0.14 away, inside it. With circle_scroll off, no touch is on the ring.
        QVERIFY(PadGeometry::ringActive(s, fingerAt(0.5, 0.9)));   // 0.4 from the centre, on the ring
        QVERIFY(!PadGeometry::ringActive(s, fingerAt(0.6, 0.6)));  // well inside
        s.circle_scroll = "0";
        QVERIFY(!PadGeometry::ringActive(s, fingerAt(0.5, 0.9)));
    }

    void strip_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("arrow");
        // Strip width is (1 − start) × 170: 0.9 gives 17 and 0.95 gives 8.5, while 0.99 gives 1.7
        // and is raised to 6. The arrow shows at 17 but not at 8.5.
        QTest::newRow("0.99: never thinner than 6, no arrow") << "0.99" << 6.0 << false;
        QTest::newRow("0.9: 17 with the arrow") << "0.9" << 17.0 << true;
        QTest::newRow("not a number: as 0.95") << "" << 8.5 << false;
    }
    void strip() {
        QFETCH(QString, start);
        QFETCH(double, width);
        QFETCH(bool, arrow);
        PadSettings s = squareDefaults();
        s.edge_scroll_x = start.toStdString();
        const double w = PadGeometry::stripWidth(s);
        QVERIFY(qFuzzyCompare(w, width));
        QCOMPARE(PadGeometry::stripShowsArrow(w), arrow);
    }

    void stripActivity() {
        PadSettings s = squareDefaults();
        // x = 0.96 is past the 0.95 start of the strip, and 0.9 is left of it. A touch of 0.3 is
        // under the 0.8 minimum, and turning edge_scroll off disables the strip for every touch.
        QVERIFY(PadGeometry::stripActive(s, fingerAt(0.96, 0.5)));
        QVERIFY(!PadGeometry::stripActive(s, fingerAt(0.9, 0.5)));
        QVERIFY(!PadGeometry::stripActive(s, fingerAt(0.96, 0.5, 0.3)));  // too light
        s.edge_scroll = "0";
        QVERIFY(!PadGeometry::stripActive(s, fingerAt(0.96, 0.5)));
    }

    void touchDot() {
        PadSettings s = squareDefaults();
        PadTouch t = fingerAt(0.62, 0.58, 1.2);
        // Diameter is size × 9 + 20, so 1.2 gives 30.8. The centre scales by 170 and flips y,
        // because touch y grows upward while picture y grows downward.
        QVERIFY(qFuzzyCompare(PadGeometry::dotDiameter(t), 1.2 * 9 + 20));
        QCOMPARE(PadGeometry::dotCenter(t), QPointF(0.62 * 170, (1 - 0.58) * 170));
        QVERIFY(PadGeometry::dotHeavyEnough(s, t));
        t.size = 5;
        // Size is capped at 3, so 5 gives 3 × 9 + 20 = 47.
        QCOMPARE(PadGeometry::dotDiameter(t), 47.0);  // size counts up to 3
        t.size = 0.5;
        QVERIFY(!PadGeometry::dotHeavyEnough(s, t));  // drawn as a dashed ring
        t.pressing = true;
        QVERIFY(PadGeometry::dotPressed(s, t));
        // pressing counts only for the selected pid. A touch from 621 is neither shown nor
        // pressed.
        t.pid = 621;
        QVERIFY(!PadGeometry::dotPressed(s, t));
        QVERIFY(!PadGeometry::dotShown(s, t));
    }

    void contactMeter() {
        // Fill is 85 per unit of size, so 0.4 gives 34, and it is capped at 170 for size 3. The
        // mark sits 1 left of threshold × 85: 0.5 gives 41.5 and 0 gives −1, capped at 169 for 7.
        // Any size counts when the threshold is 0.
        QVERIFY(qFuzzyCompare(ContactMeter::fillWidth(0.4), 34.0));
        QVERIFY(!ContactMeter::counts(0.4, 0.5));  // orange
        QVERIFY(qFuzzyCompare(ContactMeter::markOffset(0.5), 41.5));
        QCOMPARE(ContactMeter::fillWidth(3), 170.0);
        QCOMPARE(ContactMeter::markOffset(0), -1.0);
        QVERIFY(ContactMeter::counts(0.01, 0));  // any touch counts against 0
        QCOMPARE(ContactMeter::markOffset(7), 169.0);
    }

    void millisecondsText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Values truncate toward zero, so 250.7 becomes 250 and −12.9 becomes −12. A value that is
        // infinite, or too big for a 64-bit integer, shows a dash in place of the number.
        QTest::newRow("250.7 truncates") << 250.7 << "250 ms";
        QTest::newRow("whole") << 300.0 << "300 ms";
        QTest::newRow("negative truncates toward zero") << -12.9 << "-12 ms";
        QTest::newRow("not finite") << qInf() << "– ms";
        QTest::newRow("beyond 64 bits") << 1e19 << "– ms";
    }
    void millisecondsText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(msValueText(value), text);
    }
};

QTEST_GUILESS_MAIN(PadGeometryTest)
#include "pad_geometry_test.moc"
