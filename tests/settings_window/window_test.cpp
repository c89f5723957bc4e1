// Navigation, the window frame and the symbols: pages by title, the sidebar, the pane that
// follows Nav, and symbols that are never blank.
#include <QtTest>

#include <QPushButton>

#include "settings_window/nav.h"
#include "settings_window/page.h"
#include "settings_window/settings_root.h"
#include "settings_window/sidebar.h"
#include "tests/support/settings_fixture.h"
#include "ui/controls.h"
#include "ui/symbols.h"

using namespace padlark::ui;

namespace {
// Counts pixels that are not fully transparent.
int inkedPixels(const QPixmap& pixmap) {
    // Converts to a QImage once so each pixel's alpha can be read. Any alpha above zero counts, so
    // faint antialiased edges add ink too. A 22x22 pixmap scores between 0 and 484.
    const QImage image = pixmap.toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}
}  // namespace

// QTEST_MAIN runs each private slot as one case, in declaration order, and runs a slot with a
// _data partner once per row. Nav::shared() is one object that lives across cases, so every case
// here that moves it sets it back to General before it ends.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case, so whatever ensureIconTheme sets up is in place for the
    // sidebar, pane and symbol cases.
    void initTestCase() { ensureIconTheme(); }

    void pagesByTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("page");  // -1: none
        QTest::newRow("Scrolling") << "Scrolling" << int(Page::Scrolling);
        QTest::newRow("General") << "General" << int(Page::General);
        QTest::newRow("Voice") << "Voice" << int(Page::Voice);
        // The lookup is case-sensitive: "scrolling" finds nothing where "Scrolling" finds a page.
        QTest::newRow("lower case") << "scrolling" << -1;
        QTest::newRow("unknown") << "Keyboard" << -1;
        // An empty title must come back empty too, not as a default page.
        QTest::newRow("empty") << "" << -1;
    }
    void pagesByTitle() {
        QFETCH(QString, title);
        QFETCH(int, page);
        const auto got = pageFromTitle(title);
        // An empty optional becomes -1, so found and not-found rows compare in the one int column.
        QCOMPARE(got ? int(*got) : -1, page);
    }

    void sidebarOrder() {
        QStringList titles;
        // The titles are collected in allPages order, so the list check pins both the wording and
        // the order.
        for (Page page : allPages) titles << pageTitle(page);
        QCOMPARE(titles, QStringList({"General", "Pointer", "Taps", "Scrolling", "Gestures", "Buttons", "Apps", "Voice"}));
        Sidebar sidebar;
        // There is one row per page: eight entries in allPages give eight rows.
        QCOMPARE(int(sidebar.rows().size()), 8);
        QCOMPARE(sidebar.width(), 190);
        // Row i must carry the title of allPages[i], so the sidebar lists pages in exactly the
        // order allPages holds them.
        for (std::size_t i = 0; i < allPages.size(); ++i) QCOMPARE(sidebar.rows()[i]->text(), titles[int(i)]);
    }

    void navStartsOnGeneralAndNotifiesOnlyChanges() {
        Nav& nav = Nav::shared();
        // This holds only while earlier cases leave the shared Nav on General.
        QCOMPARE(nav.page(), Page::General);
        QSignalSpy spy(&nav, &Nav::pageChanged);
        nav.setPage(Page::General);
        // Setting the page that is already current emits nothing.
        QCOMPARE(spy.count(), 0);
        nav.setPage(Page::Taps);
        QCOMPARE(spy.count(), 1);
        // Puts the shared Nav back on General so later cases start from the same page.
        nav.setPage(Page::General);
    }

    void paneFollowsNav() {
        padlark::test::PageFixture f;
        SettingsRoot root(f.store, f.touch, f.state);
        QCOMPARE(root.size(), QSize(760, 600));
        QCOMPARE(root.currentPageWidget()->objectName(), QStringLiteral("General"));
        // Only Nav is changed here, never the root, yet the pane must switch to match it.
        Nav::shared().setPage(Page::Gestures);
        QCOMPARE(root.currentPageWidget()->objectName(), QStringLiteral("Gestures"));
        // Clicking a sidebar row selects its page and highlights only that row.
        root.sidebar()->rows()[3]->click();
        // Row 3 is the fourth entry of allPages, Scrolling, so the click must reach the shared
        // Nav.
        QCOMPARE(Nav::shared().page(), Page::Scrolling);
        QCOMPARE(root.currentPageWidget(), root.pageWidget(Page::Scrolling));
        int highlighted = 0;
        // selected() is a bool that adds 0 or 1, so the sum counts the highlighted rows.
        for (SidebarRow* row : root.sidebar()->rows()) highlighted += row->selected();
        QCOMPARE(highlighted, 1);
        QVERIFY(root.sidebar()->rows()[3]->selected());
        Nav::shared().setPage(Page::General);
    }

    // The dark palette is set before the root is built, so the widgets pick it up from the start.
    // The light palette and the General page are restored before any check, so a failing QVERIFY,
    // which returns at once, cannot leave either one changed.
    void followsADarkPalette() {
        const QPalette light = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
        dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
        QApplication::setPalette(dark);
        padlark::test::PageFixture f;
        // The Pointer page is chosen so that its switch sits at the point probed at the end of the
        // case.
        Nav::shared().setPage(Page::Pointer);
        SettingsRoot root(f.store, f.touch, f.state);
        const QImage image = root.grab().toImage();
        QApplication::setPalette(light);
        Nav::shared().setPage(Page::General);
        // The sidebar, the pane and a form card are all dark; the page title text is light.
        QVERIFY(QColor(image.pixel(100, 580)).lightness() < 80);
        QVERIFY(QColor(image.pixel(740, 20)).lightness() < 80);
        QVERIFY(QColor(image.pixel(660, 585)).lightness() < 100);  // the card, clear of its text
        int light_pixels = 0;
        // This box covers x 40 to 179 and y 50 to 109, all inside the sidebar. A pixel above 180
        // lightness counts as light text.
        for (int x = 40; x < 180; ++x)
            for (int y = 50; y < 110; ++y) light_pixels += QColor(image.pixel(x, y)).lightness() > 180;
        QVERIFY(light_pixels > 20);  // the sidebar titles
        // "Move the pointer with the touch surface" is on: its switch is drawn in the accent.
        QVERIFY(QColor(image.pixel(688, 318)).blue() > 200);
    }

    // Keyboard users must see where they are: a focused sidebar row (selected or not) and a
    // focused switch (on or off) each draw differently from the same control without focus.
    void focusIsVisible_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("on");
        QTest::newRow("sidebar row, not selected") << "row" << false;
        QTest::newRow("sidebar row, selected") << "row" << true;
        QTest::newRow("switch off") << "switch" << false;
        QTest::newRow("switch on") << "switch" << true;
    }
    void focusIsVisible() {
        QFETCH(QString, control);
        QFETCH(bool, on);
        QWidget window;
        QWidget* target = nullptr;
        // The row gets a fixed 170x32 to draw into; the switch takes its own size hint.
        if (control == QLatin1String("row")) {
            auto* row = new SidebarRow(Page::Taps, &window);
            row->setSelected(on);
            row->resize(170, 32);
            target = row;
        } else {
            auto* toggle = new ToggleSwitch(&window);
            toggle->setChecked(on);
            toggle->resize(toggle->sizeHint());
            target = toggle;
        }
        // A second focusable widget, so focus can be moved off the target and then back onto it.
        auto* other = new QPushButton(QStringLiteral("elsewhere"), &window);
        other->move(0, 100);
        window.resize(240, 160);
        window.show();
        // Focus only takes effect in an active window, so the case waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // TabFocusReason is used both times, so any drawing tied to keyboard focus shows.
        other->setFocus(Qt::TabFocusReason);
        // QTRY_VERIFY polls until focus has really moved, so the first grab shows the unfocused
        // state.
        QTRY_VERIFY(!target->hasFocus());
        const QImage without = target->grab().toImage();
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        const QImage with = target->grab().toImage();
        // Both grabs come from the same widget at the same size, so pixel (x, y) in one lines up
        // with (x, y) in the other.
        int differing = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) differing += with.pixel(x, y) != without.pixel(x, y);
        // A ring, not a speck: at least a few dozen pixels change.
        QVERIFY2(differing > 40, qPrintable(QString::number(differing)));
    }

    void symbolsAreNeverBlank_data() {
        QTest::addColumn<QString>("symbol");
        // The last name is not a real symbol, so something must still be drawn for a name that is
        // not known.
        for (const char* s : {"gearshape.fill", "cursorarrow.motionlines", "hand.tap.fill", "arrow.up.and.down",
                              "hand.draw.fill", "button.programmable", "square.grid.2x2.fill", "waveform",
                              "chevron.up", "chevron.left.2", "circle.circle", "arrow.clockwise",
                              "checkmark.circle.fill", "exclamationmark.triangle.fill", "appletvremote.gen1",
                              "appletvremote.gen1.fill", "appletvremote.gen2", "no.such.symbol"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void symbolsAreNeverBlank() {
        QFETCH(QString, symbol);
        const std::string name = symbol.toStdString();
        // Black on a transparent ground, so inkedPixels counts only the symbol's strokes.
        const QPixmap pixmap = symbolPixmap(name, {22, 22}, Qt::black);
        QCOMPARE(pixmap.size(), QSize(22, 22));
        // More than 10 of the 484 pixels must carry ink; on failure the symbol name is printed.
        QVERIFY2(inkedPixels(pixmap) > 10, qPrintable(symbol));
    }

    // symbolIcon must find each of the three remote pictures by name.
    void remotePicturesShip() {
        for (const char* s : {"appletvremote.gen1", "appletvremote.gen1.fill", "appletvremote.gen2"})
            QVERIFY2(!symbolIcon(s).isNull(), s);
        // The filled picture has more ink than the outline.
        QVERIFY(inkedPixels(symbolPixmap("appletvremote.gen1.fill", {48, 48}, Qt::black)) >
                inkedPixels(symbolPixmap("appletvremote.gen1", {48, 48}, Qt::black)));
    }
};

// QTEST_MAIN supplies main and creates the application object the widget cases need. The moc
// include after it is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
