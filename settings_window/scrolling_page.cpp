/*
 * Scrolling settings page with a pad picture in Scroll mode and three sections: ring for round
 * remotes, strip for the others, and momentum. A single onStoreChange callback chooses which of
 * ring and strip is visible from the selected remote, sets the matching caption, re-syncs every
 * row from the store, and enables rows according to the circle_scroll, edge_scroll and momentum
 * flags. The user sees the ring width measured in from the rim, while the store keeps
 * circle_min_radius; two static helpers convert between them.
 */
#include "settings/config_format.h"
#include "settings/setting_values.h"
#include "settings/settings_store.h"
#include "settings_window/slider_row.h"
#include "settings_window/touch_pages.h"
#include "ui/form_section.h"

namespace padlark::ui {

// Width is 0.5 minus the stored radius, with 0.5 taken as the rim: "0.36" gives 0.14. A value that
// doesn't parse falls back to 0.14, the width that radius 0.36 would give.
double ScrollingPage::ringWidthFor(std::string_view circleMinRadius) {
    if (auto r = padlark::settings::parseNumber(circleMinRadius)) return 0.5 - *r;
    return 0.14;
}

// Inverse of ringWidthFor: a width of 0.1 is stored as fmt(0.4), so reading it back depends on how
// fmt formats the number.
std::string ScrollingPage::circleMinRadiusFor(double ringWidth) { return padlark::settings::fmt(0.5 - ringWidth); }

ScrollingPage::ScrollingPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                             padlark::app::AppState& state, QWidget* parent)
    : RemotePage(store, touch, state, PadMode::Scroll, {}, parent) {
    // Ring form, for round surfaces.
    ring_ = addSection({}, QStringLiteral("Clockwise and anticlockwise, like a click wheel. A tap on the ring still "
                                          "presses an arrow."));
    auto* circle = new SwitchRow(QStringLiteral("Scroll by circling the ring"), store.flagBinding("circle_scroll"));
    auto* clockwise = new SegmentedRow(QStringLiteral("Clockwise scrolls"), QStringLiteral("Down"), QStringLiteral("Up"),
                                       store.flagBinding("clockwise_down"));
    auto* circleSpeed = new SliderRow({.title = QStringLiteral("Scrolling speed"),
                                       .low = 1.5,
                                       .high = 20,
                                       .lowLabel = QStringLiteral("Slow"),
                                       .highLabel = QStringLiteral("Fast")},
                                      store.numBinding("circle_speed"));
    // Reads and writes go through the two converters, so the slider works in width units. Its
    // range of 0.06 to 0.3 stores radii from 0.44 down to 0.2.
    Binding<double> ringWidth{
        [&store] { return ringWidthFor(store.value("circle_min_radius")); },
        [&store](const double& w) { store.set("circle_min_radius", circleMinRadiusFor(w)); }};
    auto* width = new SliderRow({.title = QStringLiteral("Ring width"),
                                 .help = QStringLiteral("Touches that land this close to the rim scroll; touches further in move "
                                                        "the pointer."),
                                 .low = 0.06,
                                 .high = 0.3,
                                 .lowLabel = QStringLiteral("Thin"),
                                 .highLabel = QStringLiteral("Wide")},
                                ringWidth);
    ring_->addRow(circle);
    ring_->addRow(clockwise);
    ring_->addRow(circleSpeed);
    ring_->addRow(width);

    // Strip form, for every other surface.
    strip_ = addSection();
    auto* edge = new SwitchRow(QStringLiteral("Scroll along the right edge"), store.flagBinding("edge_scroll"));
    auto* stripWidth = new SliderRow({.title = QStringLiteral("Strip width"),
                                      .low = 0.03,
                                      .high = 0.35,
                                      .lowLabel = QStringLiteral("Thin"),
                                      .highLabel = QStringLiteral("Wide")},
                                     store.stripWidthBinding());
    auto* edgeSpeed = new SliderRow({.title = QStringLiteral("Scrolling speed"),
                                     .low = 400,
                                     .high = 5000,
                                     .lowLabel = QStringLiteral("Slow"),
                                     .highLabel = QStringLiteral("Fast")},
                                    store.numBinding("edge_scroll_speed"));
    auto* reverse = new SwitchRow(QStringLiteral("Reverse direction"), store.flagBinding("edge_scroll_reverse"));
    strip_->addRow(edge);
    strip_->addRow(stripWidth);
    strip_->addRow(edgeSpeed);
    strip_->addRow(reverse);

    momentum_ = addSection(QStringLiteral("Momentum"));
    auto* momentum = new SwitchRow(QStringLiteral("Keep gliding after a flick"), store.flagBinding("momentum"));
    auto* glide = new SliderRow({.title = QStringLiteral("Glide length"),
                                 .help = QStringLiteral("Touch the remote to stop a glide."),
                                 .low = 100,
                                 .high = 900,
                                 .lowLabel = QStringLiteral("Short"),
                                 .highLabel = QStringLiteral("Long")},
                                store.numBinding("momentum_decay_ms"));
    momentum_->addRow(momentum);
    momentum_->addRow(glide);

    // Captures the row pointers by value. The callback runs once here and again after every store
    // change, so rows and visibility start in step.
    onStoreChange([=, this] {
        const bool round = padlark::settings::isRoundPad(store_.selected());
        ring_->setVisible(round);
        strip_->setVisible(!round);
        setCaption(round ? QStringLiteral("Slide a finger around the ring to scroll.")
                         : QStringLiteral("Slide a finger up or down the highlighted strip to scroll."));
        // Each row re-reads its binding here, because the rows don't follow the store on their
        // own.
        for (SwitchRow* row : {circle, edge, reverse, momentum}) row->sync();
        clockwise->sync();
        for (SliderRow* row : {circleSpeed, width, stripWidth, edgeSpeed, glide}) row->sync();

        // Flags are compared as strings with "0"; any other value, an empty one included, counts
        // as on.
        const bool circleOff = store_.value("circle_scroll") == "0";
        const bool edgeOff = store_.value("edge_scroll") == "0";
        // Only the dependent rows grey out, so the switch that turns the feature back on stays
        // usable.
        for (QWidget* row : std::initializer_list<QWidget*>{clockwise, circleSpeed, width}) row->setEnabled(!circleOff);
        for (QWidget* row : std::initializer_list<QWidget*>{stripWidth, edgeSpeed, reverse}) row->setEnabled(!edgeOff);
        // Momentum is disabled only when both circling and edge scrolling are off. Both flags are
        // checked whichever section is visible.
        momentum_->setEnabled(!(circleOff && edgeOff));
        // Glide length greys out when the momentum flag is "0", while the switch above it stays
        // enabled.
        glide->setEnabled(store_.value("momentum") != "0");
    });
}

}  // namespace padlark::ui
