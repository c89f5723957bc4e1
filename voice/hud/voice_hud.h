// The voice indicator: a small floating panel near the bottom of the main screen that shows the
// listening pill or a short message. It never takes the focus, ignores the mouse and stays above
// other windows on every workspace. VoiceHUD owns the panel and the timing; HUDModel holds what
// is shown; VoicePill draws it.
//
// Timing runs on the platform's main queue, so tests drive it with the simulated clock:
//   show(message) -> message view, hide(2.2) scheduled
//   show(none)    -> listening view until hide
//   hide(delay)   -> after delay: visible = false (0.2 s ease-in); 0.25 s later the panel is
//                    ordered out unless a show made it visible again
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "platform/platform.h"
#include "voice/hud/hud_model.h"
#include "voice/controller/indicator.h"

namespace padlark::voice {

class VoiceController;
class VoicePill;

class VoiceHUD final : public QObject, public VoiceIndicator {
    Q_OBJECT
public:
    static constexpr double kMessageSeconds = 2.2;
    static constexpr double kOrderOutMs = 250;
    static constexpr int kBottomInset = 40;

    // The work area of the main screen (without panels and docks), or none when there is no
    // screen.
    using ScreenArea = std::function<std::optional<QRect>()>;
    static std::optional<QRect> primaryScreenArea();

    // The application's indicator on the platform's main queue, created on first use (main
    // thread, once the platform is installed).
    static VoiceHUD& shared();

    explicit VoiceHUD(platform::MainQueue& queue, ScreenArea screenArea = primaryScreenArea,
                      QObject* parent = nullptr);
    ~VoiceHUD() override;

    void show(const std::optional<std::string>& message, const std::string& icon) override;
    void hide(double delaySeconds) override;

    // The pill follows this controller's phase, transcript and levels.
    void follow(VoiceController& controller);
    // Becomes the controller's indicator and follows it.
    void attach(VoiceController& controller);

    HUDModel& model() { return model_; }
    // Null until the first show.
    QWidget* panel() const { return panel_; }
    VoicePill* pill() const { return pill_; }
    bool hidePending() const { return hideWork_ != 0; }

    // Top-left corner of the panel: centred, its bottom edge kBottomInset above the area's.
    static QPoint panelOrigin(const QRect& area);

private:
    static void onHideWork(void* self, std::uint64_t);
    static void onOrderOut(void* self, std::uint64_t);
    void createPanel();
    void cancelHide();

    platform::MainQueue& queue_;
    ScreenArea screenArea_;
    HUDModel model_;
    QPointer<QWidget> panel_;
    VoicePill* pill_ = nullptr;
    platform::TimerId hideWork_ = 0;
    platform::TimerId orderOut_ = 0;
};

}  // namespace padlark::voice
