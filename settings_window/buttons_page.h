// The Buttons page: an action for each button of the selected remote model; a button's row
// lights up while that button is held.
#pragma once

#include <vector>

#include "settings_window/remote_page.h"

namespace padlark::ui {

class ActionRow;
class SliderRow;
class FormSection;

class ButtonsPage final : public RemotePage {
    Q_OBJECT
public:
    ButtonsPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                padlark::app::AppState& state, QWidget* parent = nullptr);

    // The rows in page order: Click, Menu, Menu pressed twice, Play/Pause, Volume up, Volume down, Siri,
    // then TV/Home, Mute, Power and the d-pad's four clicks, shown only for models that have them.
    const std::vector<ActionRow*>& actionRows() const { return rows_; }
    SliderRow* doublePressSpeed() const { return speed_; }
    // The section of the buttons only some models have; hidden when the selected one has none.
    FormSection* modelButtonsSection() const { return modelButtons_; }

    // Is the button held on the selected remote, as the touch monitor last reported?
    static bool isHeld(int button, int selected, int touchPid, const QSet<int>& pressed);

private:
    std::vector<ActionRow*> rows_;
    SliderRow* speed_ = nullptr;
    FormSection* modelButtons_ = nullptr;
};

}  // namespace padlark::ui
