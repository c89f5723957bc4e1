/*
 * Runs the floating voice indicator: it creates a focus-free panel holding a VoicePill on first
 * use and places it above the bottom of the screen's work area. show and hide drive HUDModel's
 * visibility with motions, using two main-queue timers. The hide timer starts the fade, and the
 * order-out timer takes the panel off screen once the fade has run. follow wires a controller's
 * phase, transcript and levels straight into the pill, while attach also makes this object the
 * controller's indicator.
 */
#include "voice/hud/voice_hud.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "voice/controller/voice_controller.h"
#include "voice/hud/voice_hud_compositor.h"
#include "voice/hud/voice_pill.h"

namespace padlark::voice {

namespace {

// The idle case leaves the switch so that it shares the final return.
PillPhase pillPhase(VoiceController::Phase phase) {
    switch (phase) {
        case VoiceController::Phase::listening: return PillPhase::listening;
        case VoiceController::Phase::finishing: return PillPhase::finishing;
        case VoiceController::Phase::idle: break;
    }
    return PillPhase::idle;
}

}  // namespace

std::optional<QRect> VoiceHUD::primaryScreenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen there is nothing to place the panel on, and show then does nothing
    // visible.
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

VoiceHUD& VoiceHUD::shared() {
    // Lives as long as the process: the voice controller may show a message at any time.
    static VoiceHUD* hud = new VoiceHUD(*platform::current().queue);
    return *hud;
}

VoiceHUD::VoiceHUD(platform::MainQueue& queue, ScreenArea screenArea, QObject* parent)
    : QObject(parent), queue_(queue), screenArea_(std::move(screenArea)) {}

VoiceHUD::~VoiceHUD() {
    // Both callbacks hold this raw pointer, so they must be cancelled before the object goes away.
    queue_.cancel(hideWork_);
    queue_.cancel(orderOut_);
    // The panel has no Qt parent, so this object deletes it. The QPointer is null if it is already
    // gone.
    delete panel_.data();
}

// For a 1920 × 1080 area at the origin: x = 960 − 260 = 700 and y = 1080 − 40 − 120 = 920.
QPoint VoiceHUD::panelOrigin(const QRect& area) {
    const int x = area.x() + area.width() / 2 - VoicePill::kWidth / 2;
    const int y = area.y() + area.height() - kBottomInset - VoicePill::kHeight;
    return {x, y};
}

void VoiceHUD::createPanel() {
    // A frameless, always-on-top window of the tooltip kind, outside the window manager's
    // focus and layout: it never takes the keyboard from the application the user is typing
    // into, lets every click through, and appears on whichever workspace is showing.
    auto* panel = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                                           Qt::X11BypassWindowManagerHint);
    panel->setObjectName(QStringLiteral("padlark-voice-indicator"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->resize(VoicePill::kWidth, VoicePill::kHeight);
    const bool composites = desktopComposites();
    // A see-through background is asked for only when a compositor can show what lies behind it.
    // Otherwise the pill masks the window instead.
    panel->setAttribute(Qt::WA_TranslucentBackground, composites);

    pill_ = new VoicePill(model_, panel);
    pill_->setComposited(composites);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pill_);
    panel_ = panel;
}

void VoiceHUD::cancelHide() {
    queue_.cancel(hideWork_);
    hideWork_ = 0;
}

void VoiceHUD::show(const std::optional<std::string>& message, const std::string& icon) {
    // A new show overrides any pending hide, including one set by an earlier message.
    cancelHide();
    if (!panel_) createPanel();
    const std::optional<QRect> area = screenArea_ ? screenArea_() : std::nullopt;
    // The panel exists from here on, but with no screen area the model is left untouched.
    if (!area) return;
    panel_->move(panelOrigin(*area));
    // The panel is placed and shown before the model changes, so the spring plays on a window that
    // is already up.
    panel_->show();
    panel_->raise();
    model_.setContent(message ? std::optional<QString>(QString::fromStdString(*message)) : std::nullopt,
                      QString::fromStdString(icon));
    model_.setVisible(true, HUDModel::Motion::AppearSpring);
    // Messages hide themselves after kMessageSeconds. The listening view stays until someone calls
    // hide.
    if (message) hide(kMessageSeconds);
}

void VoiceHUD::hide(double delaySeconds) {
    cancelHide();
    // Negative delays become zero. The queue takes milliseconds, so 2.2 s is scheduled as 2200.
    hideWork_ = queue_.after(std::max(0.0, delaySeconds) * 1000.0, {&VoiceHUD::onHideWork, this, 0});
}

void VoiceHUD::onHideWork(void* self, std::uint64_t) {
    auto* hud = static_cast<VoiceHUD*>(self);
    hud->hideWork_ = 0;
    hud->model_.setVisible(false, HUDModel::Motion::FadeEaseIn);
    // Restarting the order-out timer means a second fade gets the full 250 ms again.
    hud->queue_.cancel(hud->orderOut_);
    hud->orderOut_ = hud->queue_.after(kOrderOutMs, {&VoiceHUD::onOrderOut, hud, 0});
}

void VoiceHUD::onOrderOut(void* self, std::uint64_t) {
    auto* hud = static_cast<VoiceHUD*>(self);
    hud->orderOut_ = 0;
    // A show since the fade began made the pill visible again: it stays.
    if (hud->model_.visible() || !hud->panel_) return;
    hud->panel_->hide();
}

void VoiceHUD::follow(VoiceController& controller) {
    // The pill must exist before it can be connected, so following a controller creates the panel
    // but does not show it.
    if (!panel_) createPanel();
    VoicePill* pill = pill_;
    auto sync = [pill, &controller] {
        pill->setPhase(pillPhase(controller.phase()));
        pill->setText(controller.text());
        pill->setLevels(controller.levels());
    };
    // The pill is the context object, so these connections drop when the pill is destroyed. The
    // lambdas hold the controller by reference.
    connect(&controller, &VoiceController::phaseChanged, pill,
            [pill, &controller] { pill->setPhase(pillPhase(controller.phase())); });
    connect(&controller, &VoiceController::textChanged, pill, [pill, &controller] { pill->setText(controller.text()); });
    connect(&controller, &VoiceController::levelsChanged, pill,
            [pill, &controller] { pill->setLevels(controller.levels()); });
    // Copies the controller's current state at once instead of waiting for the next change
    // signals.
    sync();
}

void VoiceHUD::attach(VoiceController& controller) {
    controller.setIndicator(this);
    follow(controller);
}

}  // namespace padlark::voice
