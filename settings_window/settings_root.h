// The settings window's content: the sidebar, a hairline, and the detail pane showing the page
// that Nav names. A page change cross-fades the pane.
#pragma once

#include <map>

#include <QLabel>
#include <QStackedWidget>
#include <QWidget>

#include "settings_window/page.h"
#include "settings_window/voice_page.h"

namespace padlark::settings {
class SettingsStore;
class TouchMonitor;
}  // namespace padlark::settings
namespace padlark::app {
class AppState;
}

namespace padlark::ui {

class Sidebar;

class SettingsRoot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 600;

    // The Voice page is made by `voicePage` the first time it is shown (none: it stays empty).
    SettingsRoot(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                 padlark::app::AppState& state, VoicePageFactory voicePage = {}, QWidget* parent = nullptr);

    QWidget* pageWidget(Page page) const;
    QWidget* currentPageWidget() const { return stack_->currentWidget(); }
    Sidebar* sidebar() const { return sidebar_; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

private:
    void showPage(Page page, bool animate);
    Sidebar* sidebar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::map<Page, QWidget*> pages_;
    QLabel* fading_ = nullptr;
};

}  // namespace padlark::ui
