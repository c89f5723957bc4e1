/*
 * Builds the Gestures page, opened in the Gestures pad mode, with a switch and timing slider for
 * double-tap and a "Tap, then swipe" section for the left and right swipe actions and the swipe
 * distance. Each control is bound to its own settings key. One store-change callback resyncs all
 * five controls and disables the timing slider and the swipe section while "double_tap" is off.
 */
#include "settings/settings_store.h"
#include "settings_window/action_row.h"
#include "settings_window/slider_row.h"
#include "settings_window/touch_pages.h"
#include "ui/form_section.h"

namespace padlark::ui {

GesturesPage::GesturesPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                           padlark::app::AppState& state, QWidget* parent)
    : RemotePage(store, touch, state, PadMode::Gestures,
                 QStringLiteral("Tap twice to double-click.\nTap, then touch again and swipe sideways."), parent) {
    FormSection* first = addSection();
    auto* doubleTap = new SwitchRow(QStringLiteral("Double-tap and tap-then-swipe"), store.flagBinding("double_tap"));
    auto* between = new SliderRow(
        {.title = QStringLiteral("Time allowed between the two touches"),
         .help = QStringLiteral("A single tap in the middle waits this long before clicking, to see whether a second touch "
                                "follows."),
         .low = 150,
         .high = 600,
         .step = 10.0,
         .unit = msValueText},
        store.numBinding("double_tap_ms"));
    first->addRow(doubleTap);
    first->addRow(between);

    FormSection* swipe = addSection(QStringLiteral("Tap, then swipe"));
    auto* left = new ActionRow("chevron.left.2", QStringLiteral("Swipe left"), store.textBinding("swipe_left"), false);
    auto* right = new ActionRow("chevron.right.2", QStringLiteral("Swipe right"), store.textBinding("swipe_right"), false);
    // The distance slider runs from 0.08 to 0.5 with Short and Long labels at its ends instead of
    // a unit.
    auto* distance = new SliderRow({.title = QStringLiteral("Swipe distance"),
                                    .low = 0.08,
                                    .high = 0.5,
                                    .lowLabel = QStringLiteral("Short"),
                                    .highLabel = QStringLiteral("Long")},
                                   store.numBinding("swipe_min"));
    swipe->addRow(left);
    swipe->addRow(right);
    swipe->addRow(distance);

    // The copy capture keeps the row and section pointers for later store changes.
    onStoreChange([=, this] {
        doubleTap->sync();
        between->sync();
        left->sync();
        right->sync();
        distance->sync();
        // Only the exact value "0" counts as off, so an empty value leaves everything enabled. The
        // swipe section is disabled along with the timing slider because it depends on the same
        // switch.
        const bool off = store_.value("double_tap") == "0";
        between->setEnabled(!off);
        swipe->setEnabled(!off);
    });
}

}  // namespace padlark::ui
