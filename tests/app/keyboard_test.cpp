// The settings window from the keyboard and for a screen reader: Escape on an open drop-down,
// Return on the sidebar, the Tab order from the sidebar through each page (no unnamed or
// invisible stops), slider steps, and the mouse wheel over a control that is not focused.
#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include "app/settings_window_host.h"
#include "platform/sim/sim_platform.h"
#include "settings_window/nav.h"
#include "settings_window/settings_root.h"
#include "settings_window/sidebar.h"
#include "settings_window/slider_row.h"
#include "tests/support/settings_fixture.h"
#include "ui/symbols.h"

using namespace padlark::app;
using padlark::ui::Nav;
using padlark::ui::Page;

namespace {
// What a screen reader says for the control: the label that names it, else its own name.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    if (!a) return {};
    for (const auto& [other, relation] : a->relations(QAccessible::Label))
        if (other && !other->text(QAccessible::Name).isEmpty()) return other->text(QAccessible::Name);
    return a->text(QAccessible::Name);
}

QScrollArea* scrollAreaOf(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
    return nullptr;
}

// A fine slider (one with many positions) on the current page.
QSlider* fineSlider(SettingsWindow& window) {
    for (QSlider* slider : window.root()->currentPageWidget()->findChildren<QSlider*>())
        if (slider->isVisible() && slider->isEnabled() && slider->maximum() >= 1000) return slider;
    return nullptr;
}

void wheel(QWidget* widget, int delta) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

struct OpenWindow {
    OpenWindow() : window(f.store, f.touch, f.state) {
        window.show();
        window.activateWindow();
    }
    padlark::test::PageFixture f;
    SettingsWindow window;
};
}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        padlark::ui::ensureIconTheme();
        // The Voice page builds the shared voice controller, which keeps the platform's queue for
        // the rest of the program: a simulated platform that outlives every test.
        static padlark::platform::sim::SimPlatform simulated;
        simulated.install();
    }
    void init() { Nav::shared().setPage(Page::General); }

    void escapeClosesTheOpenDropDownFirst() {
        OpenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        Nav::shared().setPage(Page::Pointer);
        auto* combo = w.window.root()->currentPageWidget()->findChild<QComboBox*>();
        QVERIFY(combo);
        combo->setFocus();
        combo->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QSignalSpy closing(&w.window, &SettingsWindow::closing);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(closing.count(), 0);
        QVERIFY(w.window.isVisible());
        // With nothing open, Escape closes the window as before.
        QTest::keyClick(combo, Qt::Key_Escape);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!w.window.isVisible());
    }

    void sidebarKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("page");
        QTest::newRow("Return opens the page") << int(Qt::Key_Return) << int(Page::Taps);
        QTest::newRow("Enter opens the page") << int(Qt::Key_Enter) << int(Page::Taps);
        QTest::newRow("Space opens the page") << int(Qt::Key_Space) << int(Page::Taps);
        QTest::newRow("Down moves along, opening nothing") << int(Qt::Key_Down) << int(Page::General);
    }
    void sidebarKeys() {
        QFETCH(int, key);
        QFETCH(int, page);
        OpenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        padlark::ui::SidebarRow* taps = nullptr;
        for (padlark::ui::SidebarRow* row : w.window.root()->sidebar()->rows())
            if (row->page() == Page::Taps) taps = row;
        QVERIFY(taps);
        taps->setFocus();
        QTest::keyClick(taps, Qt::Key(key));
        QCOMPARE(int(Nav::shared().page()), page);
        if (key == Qt::Key_Down) {
            auto* focused = qobject_cast<padlark::ui::SidebarRow*>(QApplication::focusWidget());
            QVERIFY(focused);
            QCOMPARE(focused->page(), Page::Scrolling);
        }
    }

    // Tab from the sidebar goes straight to the page's controls, each named for a screen reader,
    // and round to the sidebar again.
    void tabOrderThroughEachPage_data() {
        QTest::addColumn<int>("page");
        for (Page page : padlark::ui::allPages) QTest::newRow(qPrintable(padlark::ui::pageTitle(page))) << int(page);
    }
    void tabOrderThroughEachPage() {
        QFETCH(int, page);
        OpenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        Nav::shared().setPage(Page(page));
        const auto& rows = w.window.root()->sidebar()->rows();
        rows.back()->setFocus();
        QWidget* pageWidget = w.window.root()->currentPageWidget();
        QStringList unnamed;
        bool reachedPage = false;
        for (int step = 0; step < 400; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* stop = QApplication::focusWidget();
            QVERIFY(stop);
            if (stop == rows.front()) break;
            if (qobject_cast<padlark::ui::SidebarRow*>(stop)) continue;
            // The first stop after the sidebar is on the page, and no stop is a mere container.
            if (!reachedPage) QVERIFY2(pageWidget->isAncestorOf(stop), stop->metaObject()->className());
            reachedPage = true;
            QVERIFY2(!qobject_cast<QScrollArea*>(stop), "a scroll area took the focus");
            const QString name = spokenName(stop);
            auto* combo = qobject_cast<QComboBox*>(stop);
            if (name.trimmed().isEmpty() || (combo && !combo->currentText().isEmpty() && name == combo->currentText()))
                unnamed << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(stop->metaObject()->className()), name);
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rows.front()));
    }

    void sliderStepsAreUseful() {
        OpenWindow w;
        Nav::shared().setPage(Page::Pointer);
        QSlider* slider = fineSlider(w.window);
        QVERIFY(slider);
        slider->setFocus();
        slider->setValue(0);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->value(), slider->maximum() / padlark::ui::SliderRow::kArrowSteps);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(slider->value(), slider->maximum() / padlark::ui::SliderRow::kArrowSteps + slider->maximum() / 10);
    }

    void wheelScrollsThePageUnlessTheControlHasFocus() {
        OpenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.window.resize(SettingsWindow::kMinimumSize);
        Nav::shared().setPage(Page::Pointer);
        QSlider* slider = fineSlider(w.window);
        QVERIFY(slider);
        QScrollArea* area = scrollAreaOf(slider);
        QVERIFY(area);
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);  // the page is taller than the window
        w.window.root()->sidebar()->rows().front()->setFocus();
        slider->setValue(slider->maximum() / 2);
        const int before = slider->value();
        wheel(slider, -120);
        QCOMPARE(slider->value(), before);
        QVERIFY(area->verticalScrollBar()->value() > 0);

        slider->setFocus();
        wheel(slider, -120);
        QVERIFY(slider->value() != before);
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
