/*
 * Builds the Buttons page from fixed tables of button specs. Each spec becomes an ActionRow bound
 * to its settings key and is appended to rows_, while its button number goes to a parallel vector
 * at the same index. Store changes resync every row and the double-press slider, and show or hide
 * the rows that only some models have. Both store and touch changes re-light each row by checking
 * the touch monitor's remote and held buttons against the selected model.
 */
#include "settings_window/buttons_page.h"

#include "settings/remote_models.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/action_row.h"
#include "settings_window/slider_row.h"
#include "ui/form_section.h"

namespace padlark::ui {

namespace {
// One row's description: key names the settings entry the row's action is bound to, allowTap is
// passed to ActionRow, and button is the number looked up in the touch monitor's pressed set.
struct ButtonSpec {
    std::string_view icon;
    const char* label;
    const char* key;
    bool allowTap;
    int button;  // lights the row while held
};

constexpr ButtonSpec kClick = {"hand.point.up.left.fill", "Click", "button_click", true, 0};
// Both Menu rows carry button 1, so holding Menu lights both of them.
constexpr ButtonSpec kMenu[] = {
    {"arrow.uturn.backward", "Menu", "button_menu", false, 1},
    {"arrow.uturn.backward.circle", "Menu, pressed twice", "button_menu_double", false, 1},
};
constexpr ButtonSpec kOthers[] = {
    {"playpause.fill", "Play/Pause", "button_playpause", false, 2},
    {"plus", "Volume up", "button_volup", false, 3},
    {"minus", "Volume down", "button_voldown", false, 4},
    {"mic.fill", "Siri", "button_siri", false, 5},
};
// Buttons that only some models have; a row shows while the selected model has its button.
constexpr ButtonSpec kModelButtons[] = {
    {"rectangle.3.group", "TV/Home", "button_home", false, 7},
    {"speaker.slash", "Mute", "button_mute", false, 9},
    {"bolt", "Power", "button_power", false, 8},
    {"chevron.up", "Ring click up", "button_up", false, 10},
    {"chevron.down", "Ring click down", "button_down", false, 11},
    {"chevron.left", "Ring click left", "button_left", false, 12},
    {"chevron.right", "Ring click right", "button_right", false, 13},
};
}  // namespace

// True only when the last touch report came from the selected remote and that report's pressed set
// holds the button. For example, with selected 5, touchPid 5 and pressed {1}, button 1 is held;
// with touchPid 6 nothing is held.
bool ButtonsPage::isHeld(int button, int selected, int touchPid, const QSet<int>& pressed) {
    return touchPid == selected && pressed.contains(button);
}

ButtonsPage::ButtonsPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                         padlark::app::AppState& state, QWidget* parent)
    : RemotePage(store, touch, state, std::nullopt, {}, parent) {
    // Kept in step with rows_ because the add lambda pushes to both, so buttons[i] is the number
    // for rows_[i], which the light lambda relies on.
    std::vector<int> buttons;
    auto add = [&](FormSection* section, const ButtonSpec& spec) {
        auto* row = new ActionRow(spec.icon, QString::fromLatin1(spec.label), store.textBinding(spec.key), spec.allowTap);
        section->addRow(row);
        rows_.push_back(row);
        buttons.push_back(spec.button);
    };

    FormSection* click = addSection({}, QStringLiteral("“Same as a Tap” makes a click do whatever a tap does at that "
                                                       "spot. Hold a click in the middle and slide to drag."));
    add(click, kClick);

    FormSection* menu = addSection();
    for (const ButtonSpec& spec : kMenu) add(menu, spec);
    speed_ = new SliderRow({.title = QStringLiteral("Double-press speed"),
                            .help = QStringLiteral("When “pressed twice” has an action, a single Menu press waits this long "
                                                   "first."),
                            .low = 150,
                            .high = 600,
                            .step = 10.0,
                            .unit = msValueText},
                           store.numBinding("menu_double_ms"));
    menu->addRow(speed_);

    FormSection* others = addSection({}, QStringLiteral("Press a button on the remote and its row lights up. Volume "
                                                        "and key actions repeat while held. To make a button do "
                                                        "something else in one app, use the Apps page."));
    for (const ButtonSpec& spec : kOthers) add(others, spec);

    FormSection* more = addSection({}, QStringLiteral("The d-pad's clicks are presses on the ring's edge."));
    modelButtons_ = more;
    // Pairs each model-only row with its key; captured by value into showModelRows so it can
    // recheck them on every later store change.
    std::vector<std::pair<ActionRow*, const char*>> modelRows;
    for (const ButtonSpec& spec : kModelButtons) {
        add(more, spec);
        modelRows.emplace_back(rows_.back(), spec.key);
    }
    auto showModelRows = [this, more, modelRows] {
        bool any = false;
        for (const auto& [row, key] : modelRows) {
            const bool has = padlark::settings::modelHasSlot(store_.selected(), key);
            // Visibility is set on the row's parent widget, not on the ActionRow itself.
            row->parentWidget()->setVisible(has);
            any = any || has;
        }
        // The whole section hides when the selected model has none of these buttons.
        more->setVisible(any);
    };
    // Run once now so the rows match the current selection before any store change arrives.
    showModelRows();
    onStoreChange(showModelRows);

    onStoreChange([this] {
        for (ActionRow* row : rows_) row->sync();
        speed_->sync();
        // The speed only matters while the twice-pressed Menu has an action, so an empty
        // "button_menu_double" disables the slider.
        speed_->setEnabled(!store_.value("button_menu_double").empty());
    });
    // The selected remote is part of the rule, so a change of selection re-lights the rows too.
    auto light = [this, buttons] {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i]->setHighlighted(isHeld(buttons[i], store_.selected(), touch_.pid(), touch_.pressed()));
    };
    onTouchChange(light);
    onStoreChange(light);
}

}  // namespace padlark::ui
