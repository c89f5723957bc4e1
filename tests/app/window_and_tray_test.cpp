// The tray icon against dark and light panels, and the settings window on small and scaled
// screens and from the keyboard.
#include <QtTest>

#include <cmath>

#include <QApplication>
#include <QPainter>

#include "app/settings_window_host.h"
#include "app/tray_icon.h"
#include "tests/support/settings_fixture.h"
#include "ui/symbols.h"

using namespace padlark::app;

namespace {
// Linearises each sRGB channel (small values divide by 12.92, the rest follow the 2.4 power curve)
// and weights green most: black gives 0, white 1, and mid grey 0x80 about 0.22.
double luminance(QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon as a panel of that colour shows it, and the best contrast any of its pixels has
// against the panel. A glyph whose every pixel is close to the panel's colour is invisible.
double bestContrastOn(const QImage& icon, QColor panel) {
    // Painting over an opaque panel blends partly transparent pixels with it, as the panel would
    // show them.
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter p(&shown);
    p.drawImage(0, 0, icon);
    p.end();
    // Starts at 1, a pixel's ratio against its own colour, so a fully transparent icon scores 1
    // and fails every threshold.
    double best = 1.0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) best = std::max(best, contrast(QColor(shown.pixel(x, y)), panel));
    return best;
}

// Counts pixels with any opacity at all, so a blank image gives 0.
int inked(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}
}  // namespace

class WindowAndTrayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { padlark::ui::ensureIconTheme(); }

    // Two glyph forms, five panels and three sizes give 30 rows; mid grey leaves the least room,
    // since no pixel can get past about 5.3 against it.
    void trayIconReadsOnEveryPanel_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<int>("side");
        for (const char* symbol : {"appletvremote.gen1", "appletvremote.gen1.fill"})
            for (const auto& [name, colour] : {std::pair{"dark", QColor(0x1d, 0x1d, 0x1f)},
                                               std::pair{"black", QColor(Qt::black)},
                                               std::pair{"light", QColor(0xf6, 0xf5, 0xf4)},
                                               std::pair{"white", QColor(Qt::white)},
                                               std::pair{"mid grey", QColor(0x80, 0x80, 0x80)}})
                for (int side : {16, 22, 48})
                    QTest::addRow("%s on %s at %d", symbol, name, side) << QString::fromLatin1(symbol) << colour << side;
    }
    void trayIconReadsOnEveryPanel() {
        QFETCH(QString, symbol);
        QFETCH(QColor, panel);
        QFETCH(int, side);
        // False gives the normal look, as opposed to the faded disabled look that true asks for in
        // the next test.
        const QImage icon = trayIconImage(symbol.toStdString(), side, false);
        QCOMPARE(icon.size(), QSize(side, side));
        // The contrast asked of graphics that must be seen (3:1), on any panel.
        QVERIFY2(bestContrastOn(icon, panel) >= 3.0, qPrintable(QString::number(bestContrastOn(icon, panel))));
    }

    // All three images are 22 pixels square, so they can be compared pixel by pixel over the same
    // grid.
    void trayIconFormsDiffer() {
        const QImage outline = trayIconImage("appletvremote.gen1", 22, false);
        const QImage filled = trayIconImage("appletvremote.gen1.fill", 22, false);
        const QImage disabled = trayIconImage("appletvremote.gen1", 22, true);
        QVERIFY(outline != filled);
        QVERIFY(inked(filled) > 0 && inked(outline) > 0);
        // The disabled look is the same glyph, faded: no pixel more opaque, some less.
        int fainter = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x) {
                QVERIFY(qAlpha(disabled.pixel(x, y)) <= qAlpha(outline.pixel(x, y)));
                fainter += qAlpha(disabled.pixel(x, y)) < qAlpha(outline.pixel(x, y));
            }
        // At least one pixel must actually fade; an identical copy would pass the per-pixel check
        // above.
        QVERIFY(fainter > 0);
        // Faded, yet still there on a dark panel.
        QVERIFY(bestContrastOn(disabled, QColor(0x1d, 0x1d, 0x1f)) >= 2.0);
    }

    void placement_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("size");
        const QMargins titleBar(0, 32, 0, 0);
        // A 1280 × 720 panel at 2x is 640 × 360 logical pixels, minus a 27-pixel top bar.
        QTest::newRow("small screen at 2x") << QRect(0, 27, 640, 333) << titleBar << QSize(640, 301);
        // With the title bar the room is 960 × 508: the preferred 760 width fits, the 600 height
        // is cut to 508.
        QTest::newRow("laptop at 2x") << QRect(0, 0, 960, 540) << titleBar << QSize(760, 508);
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1048) << titleBar << QSize(760, 600);
        // A negative top coordinate: the result must still land inside this rectangle, not near
        // the origin.
        QTest::newRow("second monitor above and right") << QRect(1920, -1080, 1920, 1080) << titleBar << QSize(760, 600);
        // Room is 792 × 606 after the 4, 30, 4, 4 margins, so the preferred size fits untouched.
        QTest::newRow("frame on every side") << QRect(0, 0, 800, 640) << QMargins(4, 30, 4, 4) << QSize(760, 600);
        // Only the width is cut, to the 500 available; the height stays at the preferred 600.
        QTest::newRow("narrow portrait") << QRect(0, 0, 500, 900) << titleBar << QSize(500, 600);
    }
    void placement() {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, size);
        // Every case asks for 760 × 600 with the settings window's minimum; the expected sizes
        // take each side as the smaller of the preferred one and the room left after the frame,
        // e.g. 640 × 301 on the small screen (333 − 32).
        const WindowPlacement placed = placeWindow(QSize(760, 600), SettingsWindow::kMinimumSize, available, frame);
        QCOMPARE(placed.content.size(), size);
        // The frame, title bar included, lies wholly on the screen.
        QVERIFY2(available.contains(placed.content.marginsAdded(frame)),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(placed.content.x()).arg(placed.content.y())
                                .arg(placed.content.width()).arg(placed.content.height())));
        // The minimum handed back never exceeds the placed size, so the window cannot be forced
        // larger than the room it was placed in.
        QVERIFY(placed.minimum.width() <= size.width() && placed.minimum.height() <= size.height());
        // Centred where it fits.
        const QRect room = available.marginsRemoved(frame);
        // Allowed one pixel, since QRect::center rounds down when a side is even and the two
        // rectangles may differ in parity.
        QVERIFY(std::abs(placed.content.center().x() - room.center().x()) <= 1);
        QVERIFY(std::abs(placed.content.center().y() - room.center().y()) <= 1);
    }

    void windowFitsASmallScreenAndResizes() {
        padlark::test::PageFixture f;
        SettingsWindow window(f.store, f.touch, f.state);
        // The same small screen as the first placement row; the window must stay below its
        // 27-pixel top bar.
        window.placeInside(QRect(0, 27, 640, 333));
        QVERIFY(window.width() <= 640 && window.height() <= 333);
        QVERIFY(window.y() >= 27);
        // Differing minimum and maximum sizes keep it resizable, and the resize to 1000 × 700,
        // larger than that screen, must be honoured rather than clamped.
        QVERIFY(window.minimumSize() != window.maximumSize());  // resizable
        window.resize(1000, 700);
        QCOMPARE(window.size(), QSize(1000, 700));
        QVERIFY(!window.windowIcon().isNull());
    }

    void keyboardClosesAndQuits_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("quits");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true << false;
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << true << false;
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << false << true;
        QTest::newRow("plain W") << int(Qt::Key_W) << int(Qt::NoModifier) << false << false;
    }
    void keyboardClosesAndQuits() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        QFETCH(bool, quits);
        padlark::test::PageFixture f;
        SettingsWindow window(f.store, f.touch, f.state);
        window.show();
        // Waits for activation so the key click reaches a window that is shown and focused.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy closing(&window, &SettingsWindow::closing);
        QSignalSpy quitting(&window, &SettingsWindow::quitRequested);
        QTest::keyClick(window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(closing.count(), closes ? 1 : 0);
        // A close hides the window; Ctrl+Q only emits quitRequested and leaves it shown, and a
        // plain W does neither.
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(quitting.count(), quits ? 1 : 0);
    }
};

QTEST_MAIN(WindowAndTrayTest)
#include "window_and_tray_test.moc"
