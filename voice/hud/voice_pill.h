// The voice indicator's pill, drawn from the HUD model and from the voice session's phase,
// transcript and loudness levels: a badge (pulsing microphone while listening, a symbol beside
// a message) followed by level bars and the live transcript, or by the message alone.
//
// The widget is the size of the indicator's panel (520 × 120) and draws the pill at its bottom
// centre, at its natural width. Appearing and disappearing scale, fade and slide it.
#pragma once

#include <array>
#include <optional>
#include <span>

#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include "voice/hud/hud_model.h"

namespace padlark::voice {

enum class PillPhase { idle, listening, finishing };

enum class BadgeTint {
    Accent,     // a message about a command that ran
    Orange,     // any other message (problems)
    Faint,      // secondary colour at 30 %: finishing
    Red,        // red at 90 %: listening or idle
};

struct BadgeLook {
    BadgeTint tint;
    QString symbol;
    bool operator==(const BadgeLook&) const = default;
};

// The badge for what the model and the session show.
BadgeLook badgeFor(const std::optional<QString>& message, const QString& icon, PillPhase phase);
// The badge's scale: it swells with the newest level while listening.
double badgeScaleFor(PillPhase phase, std::span<const float> levels);
// The transcript line and whether it is the placeholder ("…" while finishing, "Listening…").
QString transcriptFor(PillPhase phase, const QString& text, bool* placeholder);

class VoicePill final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 120;
    static constexpr int kBarCount = 14;
    static constexpr int kTranscriptMaxWidth = 340;

    explicit VoicePill(HUDModel& model, QWidget* parent = nullptr);

    void setPhase(PillPhase phase);
    void setText(const QString& text);
    // The session's levels, oldest first; the newest kBarCount are drawn.
    void setLevels(std::span<const float> levels);

    // Without a compositor the panel cannot be see-through: the pill is drawn opaque and the
    // window is cut to its shape instead.
    void setComposited(bool composited);
    bool composited() const { return composited_; }

    // ---- what is drawn, for tests ----
    PillPhase phase() const { return phase_; }
    std::span<const float> barLevels() const { return {bars_.data(), std::size_t(barCount_)}; }
    double badgeScaleTarget() const { return badgeTarget_; }
    BadgeLook badge() const;
    // The line beside the badge: the message, or the transcript cut at its head to fit.
    QString shownLine() const;
    bool lineIsPlaceholder() const;
    // The capsule at rest (fully shown), in widget coordinates.
    QRectF pillRect() const;
    // 0 hidden … 1 shown; the spring may overshoot a little.
    double appearance() const { return appear_; }
    bool appearing() const { return appearAnim_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onVisibleChanged(bool visible);
    void relayout();
    void updateMask();
    QFont lineFont() const;
    double contentWidth() const;
    QRectF currentPillRect() const;  // with the appearance's scale and slide applied

    HUDModel& model_;
    PillPhase phase_ = PillPhase::idle;
    QString text_;
    // The newest levels, oldest first, and the heights being drawn (they ease toward them).
    std::array<float, kBarCount> bars_{};
    std::array<float, kBarCount> drawnBars_{};
    std::array<float, kBarCount> fromBars_{};
    int barCount_ = 0;
    double badgeTarget_ = 1.0, badgeDrawn_ = 1.0, badgeFrom_ = 1.0;
    QVariantAnimation levelAnim_;
    double appear_ = 0.0, appearFrom_ = 0.0, appearTo_ = 0.0;
    QVariantAnimation appearAnim_;
    bool composited_ = true;
    QString shownLine_;
    bool placeholder_ = false;
};

}  // namespace padlark::voice
