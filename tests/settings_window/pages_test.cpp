// The touch pages and the shared rows: every control's label, range and end labels, the rules
// that grey controls out, value texts, the ring and strip width conversions, the live meter and
// the remote header.
#include <QtTest>

#include "settings_window/action_row.h"
#include "settings_window/contact_meter.h"
#include "settings_window/pad_view.h"
#include "settings_window/remote_header.h"
#include "settings_window/slider_row.h"
#include "settings_window/touch_pages.h"
#include "tests/support/settings_fixture.h"
#include "ui/controls.h"
#include "ui/form_section.h"

using namespace padlark::ui;
using padlark::test::PageFixture;

namespace {
// Returns the nth child of type Row with this title. nth counts down only on matching titles, so 1
// gives the second match in findChildren order, and no match gives nullptr.
template <class Row>
Row* rowTitled(QWidget* page, const QString& title, int nth = 0) {
    for (Row* row : page->findChildren<Row*>()) {
        if (row->title() == title && nth-- == 0) return row;
    }
    return nullptr;
}

// Matches on the slider's spec title. The Scrolling page has two sliders titled alike, so nth
// picks between them.
SliderRow* slider(QWidget* page, const QString& title, int nth = 0) {
    for (SliderRow* row : page->findChildren<SliderRow*>())
        if (row->spec().title == title && nth-- == 0) return row;
    return nullptr;
}

// Any name other than the first three gives the Gestures page.
std::unique_ptr<RemotePage> makePage(const QString& name, PageFixture& f) {
    if (name == "Pointer") return std::make_unique<PointerPage>(f.store, f.touch, f.state);
    if (name == "Taps") return std::make_unique<TapsPage>(f.store, f.touch, f.state);
    if (name == "Scrolling") return std::make_unique<ScrollingPage>(f.store, f.touch, f.state);
    return std::make_unique<GesturesPage>(f.store, f.touch, f.state);
}
}  // namespace

class PagesTest : public QObject {
    Q_OBJECT
private slots:
    void sliders_data() {
        QTest::addColumn<QString>("page");
        // Each row picks the pid whose page shows that slider: the ring rows use 788, while the
        // strip rows and the rest use 614.
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("nth");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step");  // 0: continuous
        QTest::addColumn<QString>("lowLabel");
        QTest::addColumn<QString>("highLabel");
        QTest::addColumn<bool>("hasHelp");
        QTest::addColumn<bool>("hasValueText");
        auto row = [](const char* name, const char* page, int pid, const char* title, int nth, double lo, double hi,
                      double step, const char* l, const char* h, bool help, bool unit) {
            QTest::newRow(name) << page << pid << title << nth << lo << hi << step << l << h << help << unit;
        };
        row("tracking", "Pointer", 614, "Tracking speed", 0, 300, 2400, 0, "Slow", "Fast", false, false);
        row("acceleration", "Pointer", 614, "Acceleration", 0, 0, 2, 0, "None", "Lots", true, false);
        row("min touch", "Pointer", 614, "Ignore touches lighter than", 0, 0, 2, 0, "Off", "Firm", true, false);
        row("steadiness", "Pointer", 614, "Tap steadiness", 0, 0, 0.06, 0, "Loose", "Steady", true, false);
        row("middle size", "Taps", 614, "Middle zone size", 0, 0.08, 0.45, 0, "Small", "Large", false, false);
        row("longest tap", "Taps", 614, "Longest tap", 0, 100, 500, 10, "", "", true, true);
        row("movement", "Taps", 614, "Finger movement allowed", 0, 0.02, 0.2, 0, "Strict", "Forgiving", true, false);
        row("press", "Taps", 614, "How hard to press", 0, 1.15, 2.6, 0, "Light", "Firm", true, false);
        row("ring speed", "Scrolling", 788, "Scrolling speed", 0, 1.5, 20, 0, "Slow", "Fast", false, false);
        row("ring width", "Scrolling", 788, "Ring width", 0, 0.06, 0.3, 0, "Thin", "Wide", true, false);
        row("strip width", "Scrolling", 614, "Strip width", 0, 0.03, 0.35, 0, "Thin", "Wide", false, false);
        // The second slider with this title, after the ring's, whose 1.5 to 20 range belongs to
        // the first.
        row("strip speed", "Scrolling", 614, "Scrolling speed", 1, 400, 5000, 0, "Slow", "Fast", false, false);
        row("glide", "Scrolling", 614, "Glide length", 0, 100, 900, 0, "Short", "Long", true, false);
        row("double tap", "Gestures", 614, "Time allowed between the two touches", 0, 150, 600, 10, "", "", true, true);
        row("swipe", "Gestures", 614, "Swipe distance", 0, 0.08, 0.5, 0, "Short", "Long", false, false);
    }
    // A stepped slider stops on each step. Longest tap gets (500 − 100) / 10 = 40 positions, while
    // continuous sliders use kContinuousSteps.
    void sliders() {
        QFETCH(QString, page);
        QFETCH(int, pid);
        QFETCH(QString, title);
        QFETCH(int, nth);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, step);
        QFETCH(QString, lowLabel);
        QFETCH(QString, highLabel);
        QFETCH(bool, hasHelp);
        QFETCH(bool, hasValueText);
        PageFixture f;
        f.store.setSelected(pid);
        auto p = makePage(page, f);
        SliderRow* row = slider(p.get(), title, nth);
        QVERIFY2(row, qPrintable(title));
        QCOMPARE(row->spec().low, low);
        QCOMPARE(row->spec().high, high);
        QCOMPARE(row->spec().step.value_or(0), step);
        QCOMPARE(row->spec().lowLabel, lowLabel);
        QCOMPARE(row->spec().highLabel, highLabel);
        QCOMPARE(!row->spec().help.isEmpty(), hasHelp);
        QCOMPARE(row->valueLabel() != nullptr, hasValueText);
        // Stepped sliders stop on each step; the others move freely.
        QCOMPARE(row->slider()->maximum(), step > 0 ? int(std::lround((high - low) / step)) : SliderRow::kContinuousSteps);
    }

    // The value label follows the stored text as it changes and truncates like msValueText:
    // "250.7" shows as 250 ms.
    void valueTextTruncates() {
        PageFixture f;
        f.store.set("tap_max_ms", "250.7");
        TapsPage page(f.store, f.touch, f.state);
        QCOMPARE(slider(&page, "Longest tap")->valueText(), QStringLiteral("250 ms"));
        f.store.set("tap_max_ms", "300");
        QCOMPARE(slider(&page, "Longest tap")->valueText(), QStringLiteral("300 ms"));
    }

    // moveTo writes the store's value at once. Only the file write waits for the save timer.
    void movingASliderWritesTheSetting() {
        PageFixture f;
        TapsPage page(f.store, f.touch, f.state);
        slider(&page, "Longest tap")->moveTo(340);
        QCOMPARE(f.store.value("tap_max_ms"), std::string("340"));
        QVERIFY(f.store.saveTimer().isActive());  // written after the quiet time
    }

    // Ring width is 0.5 − circle_min_radius: 0.38 shows as 0.12, and moving to 0.2 writes "0.3".
    // Text that does not parse reads as 0.14, which is the width for 0.36.
    void ringWidthConversion() {
        PageFixture f;
        f.store.setSelected(788);
        f.store.set("circle_min_radius", "0.38");
        ScrollingPage page(f.store, f.touch, f.state);
        SliderRow* ring = slider(&page, "Ring width");
        QVERIFY(qAbs(ring->sliderValue() - 0.12) < 0.001);
        ring->moveTo(0.2);
        QCOMPARE(f.store.value("circle_min_radius"), std::string("0.3"));
        QCOMPARE(ScrollingPage::ringWidthFor("nonsense"), 0.14);
        QCOMPARE(ScrollingPage::circleMinRadiusFor(0.2), std::string("0.3"));
    }

    // Strip width is 1 − edge_scroll_x. Text that does not parse reads as 0.95 and so shows 0.05,
    // and moving to 0.1 writes "0.9".
    void stripWidthConversion() {
        PageFixture f;
        f.store.set("edge_scroll_x", "far right");
        ScrollingPage page(f.store, f.touch, f.state);
        SliderRow* strip = slider(&page, "Strip width");
        QVERIFY(qAbs(strip->sliderValue() - 0.05) < 0.001);
        strip->moveTo(0.1);
        QCOMPARE(f.store.value("edge_scroll_x"), std::string("0.9"));
    }

    // The page is already built before press_click changes, so the slider's enabled state follows
    // the setting live.
    void pressStrengthFollowsPressToClick() {
        PageFixture f;
        TapsPage page(f.store, f.touch, f.state);
        f.store.set("press_click", "0");
        QVERIFY(!slider(&page, "How hard to press")->isEnabled());
        f.store.set("press_click", "1");
        QVERIFY(slider(&page, "How hard to press")->isEnabled());
    }

    // Turning double_tap off greys its slider, the swipe slider and every action row, but leaves
    // the stored values as they were. Its own switch stays enabled, so it can be turned back on.
    void doubleTapOffGreysItsControlsButKeepsValues() {
        PageFixture f;
        GesturesPage page(f.store, f.touch, f.state);
        f.store.set("double_tap", "1");
        QVERIFY(slider(&page, "Time allowed between the two touches")->isEnabled());
        f.store.set("double_tap", "0");
        QVERIFY(!slider(&page, "Time allowed between the two touches")->isEnabled());
        QVERIFY(!slider(&page, "Swipe distance")->isEnabled());
        for (ActionRow* row : page.findChildren<ActionRow*>()) QVERIFY(!row->isEnabled());
        QCOMPARE(f.store.value("double_tap_ms"), std::string("300"));
        QCOMPARE(f.store.value("swipe_left"), std::string("desktop:left"));
        QVERIFY(rowTitled<SwitchRow>(&page, "Double-tap and tap-then-swipe")->isEnabled());
    }

    void scrollingGroups_data() {
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("circle");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<bool>("ringGroup");
        QTest::addColumn<bool>("stripGroup");
        QTest::addColumn<bool>("momentum");
        // Momentum stays usable while either the ring or the strip scrolls, even the one whose
        // section this pid hides. The ring section shows only for 788 and the strip section for
        // every other pid.
        QTest::newRow("strip on") << 614 << "0" << "1" << false << true << true;
        QTest::newRow("strip off, ring off") << 614 << "0" << "0" << false << false << false;
        // The ring switch is not on this surface's page, yet it keeps momentum usable.
        QTest::newRow("strip off, hidden ring on") << 614 << "1" << "0" << true << false << true;
        QTest::newRow("ring on") << 788 << "1" << "0" << true << false << true;
        QTest::newRow("ring off, hidden strip on") << 788 << "0" << "1" << false << true << true;
        QTest::newRow("both off, round") << 788 << "0" << "0" << false << false << false;
    }
    void scrollingGroups() {
        QFETCH(int, pid);
        QFETCH(QString, circle);
        QFETCH(QString, edge);
        QFETCH(bool, ringGroup);
        QFETCH(bool, stripGroup);
        QFETCH(bool, momentum);
        PageFixture f;
        f.store.setSelected(pid);
        f.store.set("circle_scroll", circle.toStdString());
        f.store.set("edge_scroll", edge.toStdString());
        ScrollingPage page(f.store, f.touch, f.state);
        QCOMPARE(slider(&page, "Ring width")->isEnabled(), ringGroup);
        QCOMPARE(slider(&page, "Strip width")->isEnabled(), stripGroup);
        QCOMPARE(rowTitled<SwitchRow>(&page, "Reverse direction")->isEnabled(), stripGroup);
        QCOMPARE(page.momentumSection()->isEnabled(), momentum);
        QCOMPARE(page.ringSection()->isHidden(), pid != 788);
        QCOMPARE(page.stripSection()->isHidden(), pid == 788);
        QCOMPARE(page.captionLabel()->text(), pid == 788 ? QStringLiteral("Slide a finger around the ring to scroll.")
                                                         : QStringLiteral("Slide a finger up or down the highlighted strip to scroll."));
    }

    // With momentum off, glide length is greyed, but the momentum switch itself stays usable.
    void glideFollowsMomentum() {
        PageFixture f;
        ScrollingPage page(f.store, f.touch, f.state);
        f.store.set("momentum", "0");
        QVERIFY(!slider(&page, "Glide length")->isEnabled());
        QVERIFY(rowTitled<SwitchRow>(&page, "Keep gliding after a flick")->isEnabled());
    }

    // Selecting another pid after the page is built swaps which section is hidden, with no need to
    // rebuild the page.
    void switchingTheRemoteSwitchesTheForm() {
        PageFixture f;
        ScrollingPage page(f.store, f.touch, f.state);
        QVERIFY(page.ringSection()->isHidden());
        f.store.setSelected(788);
        QVERIFY(!page.ringSection()->isHidden());
        QVERIFY(page.stripSection()->isHidden());
    }

    void switchesAndPickersWrite() {
        PageFixture f;
        TapsPage page(f.store, f.touch, f.state);
        SegmentedRow* shape = rowTitled<SegmentedRow>(&page, "Middle zone shape");
        QCOMPARE(shape->control()->segments(), QStringList({"Square", "Round"}));
        // Index 0 is Square and matches square_center "1". Activating index 1, Round, writes "0".
        QCOMPARE(shape->control()->current(), 0);  // 614's middle is square
        emit shape->control()->activated(1);
        QCOMPARE(f.store.value("square_center"), std::string("0"));
        ActionRow* middle = rowTitled<ActionRow>(&page, "Middle");
        // The middle's picker does not offer tap as an action. Choosing an action writes it to
        // center at once.
        QVERIFY(!middle->picker()->allowsTap());
        middle->picker()->choose("media:playpause");
        QCOMPARE(f.store.value("center"), std::string("media:playpause"));
        SwitchRow* press = rowTitled<SwitchRow>(&page, "Press harder to click");
        press->toggle()->click();
        QCOMPARE(f.store.value("press_click"), std::string("1"));
    }

    void tapRows() {
        PageFixture f;
        TapsPage page(f.store, f.touch, f.state);
        QStringList titles;
        for (ActionRow* row : page.findChildren<ActionRow*>()) titles << row->title();
        // The action rows appear in this order, middle first and then the four edges.
        QCOMPARE(titles, QStringList({"Middle", "Top edge", "Bottom edge", "Left edge", "Right edge"}));
    }

    void meterFollowsTheSelectedRemotesTouch() {
        PageFixture f;
        f.store.set("min_touch_size", "0.5");
        PointerPage page(f.store, f.touch, f.state);
        // The meter shows only the selected pid's size, so a touch from 788 reads 0. A threshold
        // that does not parse reads as 0.
        f.touch.touch(614, 1, 0.3, 0.4, 0.4);
        QCOMPARE(page.meter()->size(), 0.4);
        QCOMPARE(page.meter()->threshold(), 0.5);
        f.touch.touch(788, 1, 0.3, 0.4, 1.5);
        QCOMPARE(page.meter()->size(), 0.0);  // another remote's touch
        f.store.set("min_touch_size", "light");
        QCOMPARE(page.meter()->threshold(), 0.0);
    }

    void padViewFollowsTheMonitor() {
        PageFixture f;
        TapsPage page(f.store, f.touch, f.state);
        PadView* pad = page.padView();
        // The ripple appears only after a tap is reported. A later settings change reaches the pad
        // view without rebuilding the page.
        QVERIFY(!pad->rippleVisible());  // no tap reported yet in this run
        f.touch.touch(614, 1, 0.2, 0.7, 1.1);
        QCOMPARE(pad->touch().x, 0.2);
        QCOMPARE(pad->touch().fingers, 1);
        f.touch.tap(614, 3);
        QVERIFY(pad->rippleVisible());
        QCOMPARE(pad->touch().tapZone, 3);
        f.store.set("center_size", "0.3");
        QCOMPARE(pad->settings().center_size, std::string("0.3"));
    }

    void headerConnection() {
        PageFixture f;
        PointerPage page(f.store, f.touch, f.state);
        RemoteHeader* header = page.header();
        QCOMPARE(header->picker()->count(), 3);
        QCOMPARE(header->picker()->itemText(2), QStringLiteral("Siri Remote (2nd generation)"));
        // Connected means the selected pid is in the connected set. Here 788 is connected while
        // 614 is selected, so the header shows not connected until 788 is selected.
        f.state.setConnected({788});
        QVERIFY(!header->showsConnected());
        QCOMPARE(header->connectionLabel()->text(), QStringLiteral("Not connected"));
        f.store.setSelected(788);
        QVERIFY(header->showsConnected());
        QCOMPARE(header->connectionLabel()->text(), QStringLiteral("Connected"));
        QCOMPARE(header->picker()->currentText(), QStringLiteral("Siri Remote (2nd generation)"));
        // Activating item 0 selects 614 again.
        header->picker()->activated(0);
        QCOMPARE(f.store.selected(), 614);
    }

    void resetAsksFirst() {
        PageFixture f;
        PointerPage page(f.store, f.touch, f.state);
        RemoteHeader* header = page.header();
        QCOMPARE(header->resetQuestion(), QStringLiteral("Reset Siri Remote (1st generation) to the default settings?"));
        f.store.set("move_speed", "1700");
        // Answer 0 declines the reset, so 1700 stays. Answer 1 resets to the default of 900, and
        // the slider follows to within 3, the spread its continuous positions allow.
        header->setConfirmAnswerForTests(0);
        QVERIFY(!header->confirmReset());
        QCOMPARE(f.store.value("move_speed"), std::string("1700"));
        header->setConfirmAnswerForTests(1);
        QVERIFY(header->confirmReset());
        QCOMPARE(f.store.value("move_speed"), std::string("900"));
        QVERIFY(qAbs(slider(&page, "Tracking speed")->sliderValue() - 900) < 3);  // the page follows
    }
};

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
