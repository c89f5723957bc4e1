/*
 * Builds the Taps page. It sets what each of five tap zones does, the middle zone's size and
 * shape, how long and how far a touch may last or move and still count as a tap, and the
 * experimental press-to-click switch with its pressure slider. The base RemotePage gets
 * PadMode::Zones and a hint to tap the remote. Every row is bound to a settings-store key. The
 * onStoreChange callback re-syncs all rows and enables the pressure slider only while press_click
 * is not "0".
 */
#include <QHBoxLayout>
#include <QLabel>

#include "settings/settings_store.h"
#include "settings_window/action_row.h"
#include "settings_window/slider_row.h"
#include "settings_window/touch_pages.h"
#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
// The press-to-click switch's label: its name with the EXPERIMENTAL badge, then what it does.
QWidget* pressClickLabel() {
    // The container carries the switch's title as its object name; the visible text is in the two
    // child lines below it.
    auto* label = new QWidget;
    label->setObjectName(QStringLiteral("Press harder to click"));
    auto* lines = new QVBoxLayout(label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(new QLabel(QStringLiteral("Press harder to click"), label));
    first->addWidget(makeBadge(QStringLiteral("EXPERIMENTAL"), label));
    first->addStretch(1);
    lines->addLayout(first);
    auto* second = secondaryLabel(QStringLiteral("With your finger resting on the remote, squeeze down to click without "
                                                 "lifting. Keep squeezing and slide to drag."),
                                  true, label);
    second->setWordWrap(true);
    lines->addWidget(second);
    return label;
}
}  // namespace

TapsPage::TapsPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                   padlark::app::AppState& state, QWidget* parent)
    : RemotePage(store, touch, state, PadMode::Zones, QStringLiteral("Tap the remote to see which zone lights up."),
                 parent) {
    FormSection* taps = addSection(QStringLiteral("When you tap"));
    // Each zone pairs a symbol name, the row's title and the store key that holds its action text;
    // the array order is the order of the rows on screen.
    struct Zone {
        std::string_view icon;
        const char* label;
        const char* key;
    };
    const Zone zones[] = {{"circle.circle", "Middle", "center"},
                          {"chevron.up", "Top edge", "up"},
                          {"chevron.down", "Bottom edge", "down"},
                          {"chevron.left", "Left edge", "left"},
                          {"chevron.right", "Right edge", "right"}};
    // The zone rows are kept here so that the store-change callback can re-sync every one of them.
    std::vector<ActionRow*> actions;
    for (const Zone& z : zones) {
        // Each row is bound to the store's text value under its zone's key; the Middle row, for
        // example, uses "center".
        auto* row = new ActionRow(z.icon, QString::fromLatin1(z.label), store.textBinding(z.key), false);
        taps->addRow(row);
        actions.push_back(row);
    }

    FormSection* zonesSection = addSection(QStringLiteral("Zones"));
    // No step and no unit: a continuous slider with 1000 positions between 0.08 and 0.45, showing
    // no number, only its Small and Large end labels.
    auto* size = new SliderRow({.title = QStringLiteral("Middle zone size"),
                                .low = 0.08,
                                .high = 0.45,
                                .lowLabel = QStringLiteral("Small"),
                                .highLabel = QStringLiteral("Large")},
                               store.numBinding("center_size"));
    auto* shape = new SegmentedRow(QStringLiteral("Middle zone shape"), QStringLiteral("Square"), QStringLiteral("Round"),
                                   store.flagBinding("square_center"));
    zonesSection->addRow(size);
    zonesSection->addRow(shape);

    FormSection* what = addSection(QStringLiteral("What counts as a tap"));
    // A step of 10 over 100 to 500 ms gives 40 positions, so each arrow press moves 10 ms;
    // msValueText shows the value, for example "250 ms".
    auto* longest = new SliderRow({.title = QStringLiteral("Longest tap"),
                                   .help = QStringLiteral("A touch held longer than this is not a tap."),
                                   .low = 100,
                                   .high = 500,
                                   .step = 10.0,
                                   .unit = msValueText},
                                  store.numBinding("tap_max_ms"));
    // Continuous between 0.02 and 0.2 with no value text; only the Strict and Forgiving end labels
    // show where it stands.
    auto* movement = new SliderRow({.title = QStringLiteral("Finger movement allowed"),
                                    .help = QStringLiteral("More movement than this is a swipe, not a tap."),
                                    .low = 0.02,
                                    .high = 0.2,
                                    .lowLabel = QStringLiteral("Strict"),
                                    .highLabel = QStringLiteral("Forgiving")},
                                   store.numBinding("tap_max_move"));
    what->addRow(longest);
    what->addRow(movement);

    // The section has no title; the switch's own two-line label, with its EXPERIMENTAL badge,
    // heads it.
    FormSection* press = addSection();
    auto* pressClick = new SwitchRow(pressClickLabel(), store.flagBinding("press_click"));
    // Continuous between 1.15 and 2.6; Firm is the high end, so moving it right demands a harder
    // press.
    auto* ratio = new SliderRow({.title = QStringLiteral("How hard to press"),
                                 .help = QStringLiteral("The dot above turns blue while a press is held. If clicks fire by "
                                                        "accident, move this towards Firm."),
                                 .low = 1.15,
                                 .high = 2.6,
                                 .lowLabel = QStringLiteral("Light"),
                                 .highLabel = QStringLiteral("Firm")},
                                store.numBinding("press_ratio"));
    press->addRow(pressClick);
    press->addRow(ratio);

    // The row pointers are captured by copy and this is captured for store_. Every store change
    // re-reads every row instead of working out which key changed.
    onStoreChange([=, this] {
        for (ActionRow* row : actions) row->sync();
        size->sync();
        shape->sync();
        longest->sync();
        movement->sync();
        pressClick->sync();
        ratio->sync();
        // Any press_click value other than exactly "0" leaves the pressure slider enabled.
        ratio->setEnabled(store_.value("press_click") != "0");
    });
}

}  // namespace padlark::ui
