// The settings window: the settings root in a 760 × 600 window titled "Padlark", kept after
// closing so its pages come back as they were.
#pragma once

#include <QWidget>

namespace padlark::ui {
class SettingsRoot;
}
namespace padlark::settings {
class SettingsStore;
class TouchMonitor;
}  // namespace padlark::settings

namespace padlark::app {

class AppState;

class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                   AppState& state, QWidget* parent = nullptr);
    padlark::ui::SettingsRoot* root() const { return root_; }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    padlark::ui::SettingsRoot* root_ = nullptr;
};

}  // namespace padlark::app
