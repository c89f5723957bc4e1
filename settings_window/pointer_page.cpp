/*
 * Builds the Pointer page on top of RemotePage: a first section of movement settings and a "Light
 * touches" section. Each row is bound to a named setting in the store. Two kinds of callbacks keep
 * it current. onStoreChange re-syncs every row from the store. The contact meter is refreshed on
 * both store and touch changes, so it tracks the live finger and the threshold the user is
 * dragging.
 */
#include <QHBoxLayout>
#include <QLabel>

#include "settings/setting_values.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/contact_meter.h"
#include "settings_window/slider_row.h"
#include "settings_window/touch_pages.h"
#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

PointerPage::PointerPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                         padlark::app::AppState& state, QWidget* parent)
    : RemotePage(store, touch, state, PadMode::Pointer,
                 QStringLiteral("Touch the remote: the dot follows your finger.\n"
                                "A dashed dot is a touch too light to count."),
                 parent) {
    // The first section is created without a title, unlike the "Light touches" section below.
    FormSection* first = addSection();
    auto* move = new SwitchRow(QStringLiteral("Move the pointer with the touch surface"), store.flagBinding("pointer_move"));
    // Tracking speed runs over a wide 300..2400 range, while acceleration uses 0..2.
    auto* speed = new SliderRow({.title = QStringLiteral("Tracking speed"),
                                 .low = 300,
                                 .high = 2400,
                                 .lowLabel = QStringLiteral("Slow"),
                                 .highLabel = QStringLiteral("Fast")},
                                store.numBinding("move_speed"));
    auto* accel = new SliderRow({.title = QStringLiteral("Acceleration"),
                                 .help = QStringLiteral("How much further a quick swipe carries the pointer."),
                                 .low = 0,
                                 .high = 2,
                                 .lowLabel = QStringLiteral("None"),
                                 .highLabel = QStringLiteral("Lots")},
                                store.numBinding("move_accel"));
    first->addRow(move);
    first->addRow(speed);
    first->addRow(accel);

    FormSection* light = addSection(QStringLiteral("Light touches"));
    // The slider writes min_touch_size, the same value PadGeometry uses to decide whether a touch
    // counts and whether the dot is drawn dashed.
    auto* minSize = new SliderRow(
        {.title = QStringLiteral("Ignore touches lighter than"),
         .help = QStringLiteral("Raise this if brushing the remote moves the pointer by accident."),
         .low = 0,
         .high = 2,
         .lowLabel = QStringLiteral("Off"),
         .highLabel = QStringLiteral("Firm")},
        store.numBinding("min_touch_size"));
    // The meter row is a plain widget with a label on the left and the meter pushed to the right
    // by the stretch.
    auto* meterRow = new QWidget;
    auto* meterLayout = new QHBoxLayout(meterRow);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    auto* meterLabel = secondaryLabel(QStringLiteral("Your touch right now"), false, meterRow);
    meterLayout->addWidget(meterLabel);
    meterLayout->addStretch(1);
    meter_ = new ContactMeter(meterRow);
    meterLayout->addWidget(meter_);
    // Steadiness spans only 0..0.06. Its ends are labelled Loose at 0 and Steady at 0.06.
    auto* steadiness = new SliderRow(
        {.title = QStringLiteral("Tap steadiness"),
         .help = QStringLiteral("How far your finger can wobble before the pointer starts to move, so a tap doesn't nudge it."),
         .low = 0,
         .high = 0.06,
         .lowLabel = QStringLiteral("Loose"),
         .highLabel = QStringLiteral("Steady")},
        store.numBinding("move_start"));
    light->addRow(minSize);
    light->addRow(meterRow);
    light->addRow(steadiness);

    // The lambda captures the row pointers by value, so each store change pushes the stored values
    // back into every slider and switch.
    onStoreChange([=] {
        move->sync();
        speed->sync();
        accel->sync();
        minSize->sync();
        steadiness->sync();
    });
    auto meterSync = [this] {
        // A touch reported by a different remote shows as 0, so the meter only reflects the remote
        // being edited.
        const double size = touch_.pid() == store_.selected() ? touch_.size() : 0.0;
        // An unparsable threshold counts as 0, the same fallback PadGeometry::minTouchSize uses.
        const double threshold = padlark::settings::parseNumber(store_.value("min_touch_size")).value_or(0.0);
        meter_->setValues(size, threshold);
    };
    // The same refresh runs on store changes (a new threshold) and on touch changes (a new size).
    onStoreChange(meterSync);
    onTouchChange(meterSync);
}

}  // namespace padlark::ui
