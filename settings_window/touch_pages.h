// The four pages that set how the selected remote's touch surface behaves.
#pragma once

#include "settings_window/remote_page.h"

namespace padlark::ui {

class ActionRow;
class ContactMeter;
class FormSection;
class SegmentedRow;
class SliderRow;
class SwitchRow;

// Each touch page is a RemotePage built from the settings store, the touch monitor and the app
// state, with an optional Qt parent.
class PointerPage final : public RemotePage {
    Q_OBJECT
public:
    PointerPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                padlark::app::AppState& state, QWidget* parent = nullptr);
    // The pointer page's contact meter, null until the constructor sets it, exposed for other code
    // to reach.
    ContactMeter* meter() const { return meter_; }

private:
    ContactMeter* meter_ = nullptr;
};

// Keeps no members of its own: its rows are re-synced by the store-change callback it registers
// with the base page.
class TapsPage final : public RemotePage {
    Q_OBJECT
public:
    TapsPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
             padlark::app::AppState& state, QWidget* parent = nullptr);
};

class ScrollingPage final : public RemotePage {
    Q_OBJECT
public:
    ScrollingPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                  padlark::app::AppState& state, QWidget* parent = nullptr);
    // The scrolling page's three sections, each null until the constructor sets it.
    FormSection* ringSection() const { return ring_; }
    FormSection* stripSection() const { return strip_; }
    FormSection* momentumSection() const { return momentum_; }

    // The ring width shown for a circle_min_radius text, and the text stored for a width.
    static double ringWidthFor(std::string_view circleMinRadius);
    // Static, so converting between the stored circle_min_radius text and the ring width shown on
    // screen needs no page instance.
    static std::string circleMinRadiusFor(double ringWidth);

private:
    FormSection* ring_ = nullptr;
    FormSection* strip_ = nullptr;
    FormSection* momentum_ = nullptr;
};

class GesturesPage final : public RemotePage {
    Q_OBJECT
public:
    GesturesPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                 padlark::app::AppState& state, QWidget* parent = nullptr);
};

}  // namespace padlark::ui
