// The frame of every remote page: the remote header, a divider, and a scrolling column with the
// live pad picture and its caption (when the page has one) above the page's grouped form.
// Rows register how they re-read the store, so the whole page follows every change of the
// selected remote or its settings.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "settings_window/pad_geometry.h"

namespace padlark::settings {
class SettingsStore;
class TouchMonitor;
}  // namespace padlark::settings
namespace padlark::app {
class AppState;
}

namespace padlark::ui {

class FormSection;
class PadView;
class RemoteHeader;

// The pad picture's inputs, read from the store and the touch monitor.
PadSettings padSettingsFrom(const padlark::settings::SettingsStore& store);
PadTouch padTouchFrom(const padlark::settings::TouchMonitor& touch);

class RemotePage : public QWidget {
    Q_OBJECT
public:
    RemotePage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
               padlark::app::AppState& state, std::optional<PadMode> pad, const QString& caption,
               QWidget* parent = nullptr);

    RemoteHeader* header() const { return header_; }
    PadView* padView() const { return pad_; }
    QLabel* captionLabel() const { return caption_; }
    // Re-reads everything from the store.
    void syncAll();

protected:
    FormSection* addSection(const QString& header = {}, const QString& footer = {});
    // Runs on every change of the store (and once now).
    void onStoreChange(std::function<void()> sync);
    // Runs on every report of the touch monitor.
    void onTouchChange(std::function<void()> sync);
    void setCaption(const QString& caption);

    padlark::settings::SettingsStore& store_;
    padlark::settings::TouchMonitor& touch_;

private:
    RemoteHeader* header_ = nullptr;
    PadView* pad_ = nullptr;
    QLabel* caption_ = nullptr;
    QVBoxLayout* form_ = nullptr;
    std::vector<std::function<void()>> storeSyncs_;
    std::vector<std::function<void()>> touchSyncs_;
};

}  // namespace padlark::ui
