/*
 * Draws the voice indicator's capsule inside a fixed 520 × 120 widget and animates it from the HUD
 * model and the session state. Three free functions choose the badge look, the badge scale and the
 * transcript line. relayout recomputes the shown line whenever content, text, phase or bar count
 * changes. Two QVariantAnimations ease the drawn values toward their targets: levelAnim_ handles
 * the bar heights and badge scale, and appearAnim_ handles the appearance value. Without a
 * compositor, updateMask cuts the panel to the capsule's current shape, and paintEvent draws the
 * same scaled, slid capsule.
 */
#include "voice/hud/voice_pill.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::voice {

namespace {

constexpr double kPadH = 16, kPadV = 11, kSpacing = 12;
constexpr double kBadge = 30;
constexpr double kBarWidth = 3, kBarSpacing = 2.5, kBarBox = 26;
constexpr double kHiddenScale = 0.85, kHiddenDrop = 14;
// Room left for the shadow at the sides when a message is as wide as the panel allows.
constexpr double kMessageMaxWidth = VoicePill::kWidth - 2 * kPadH - kBadge - kSpacing - 40;
constexpr int kLevelEaseMs = 80;
constexpr int kAppearMs = 500;
constexpr int kFadeMs = 200;

// A spring with response 0.35 s and damping fraction 0.75, run over kAppearMs: it overshoots by
// about 3 % and has settled when the animation ends.
qreal appearSpring(qreal progress) {
    // Returning exactly 1 at the end leaves the pill at rest when the animation stops.
    if (progress >= 1.0) return 1.0;
    const double t = progress * kAppearMs / 1000.0;
    const double zeta = 0.75, omega = 2 * M_PI / 0.35;
    // Here omega ≈ 17.95 rad/s, decay ≈ 13.46 and the damped frequency ≈ 11.87. At progress 1 (t =
    // 0.5 s) the envelope is about 0.0012.
    const double decay = zeta * omega, damped = omega * std::sqrt(1 - zeta * zeta);
    return 1.0 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

}  // namespace

BadgeLook badgeFor(const std::optional<QString>& message, const QString& icon, PillPhase phase) {
    // A message keeps its own icon as the symbol: "command" gets the accent colour and any other
    // icon gets orange.
    if (message) return {icon == QLatin1String("command") ? BadgeTint::Accent : BadgeTint::Orange, icon};
    return {phase == PillPhase::finishing ? BadgeTint::Faint : BadgeTint::Red, QStringLiteral("mic.fill")};
}

double badgeScaleFor(PillPhase phase, std::span<const float> levels) {
    if (phase != PillPhase::listening || levels.empty()) return 1.0;
    // The newest level scales the badge, unclamped: a level of 0.8 gives 1.2.
    return 1.0 + 0.25 * double(levels.back());
}

QString transcriptFor(PillPhase phase, const QString& text, bool* placeholder) {
    if (!text.isEmpty()) {
        if (placeholder) *placeholder = false;
        return text;
    }
    if (placeholder) *placeholder = true;
    return phase == PillPhase::finishing ? QStringLiteral("\u2026") : QStringLiteral("Listening\u2026");
}

VoicePill::VoicePill(HUDModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    levelAnim_.setDuration(kLevelEaseMs);
    levelAnim_.setEasingCurve(QEasingCurve::OutQuad);
    levelAnim_.setStartValue(0.0);
    levelAnim_.setEndValue(1.0);
    // Each tick blends every bar and the badge from their values at the start of the ease toward
    // their targets.
    connect(&levelAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        for (int i = 0; i < barCount_; ++i) drawnBars_[i] = float(fromBars_[i] + (bars_[i] - fromBars_[i]) * t);
        badgeDrawn_ = badgeFrom_ + (badgeTarget_ - badgeFrom_) * t;
        update();
    });

    appearAnim_.setStartValue(0.0);
    appearAnim_.setEndValue(1.0);
    // appearFrom_ and appearTo_ are set by onVisibleChanged, so the same 0 to 1 progress serves
    // both showing and hiding.
    connect(&appearAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        appear_ = appearFrom_ + (appearTo_ - appearFrom_) * v.toDouble();
        updateMask();
        update();
    });

    connect(&model_, &HUDModel::visibleChanged, this, &VoicePill::onVisibleChanged);
    connect(&model_, &HUDModel::contentChanged, this, &VoicePill::relayout);
    // A pill created while the model is already visible starts fully shown, with no animation.
    appear_ = model_.visible() ? 1.0 : 0.0;
    relayout();
}

void VoicePill::setPhase(PillPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    // The badge only swells while listening.
    badgeFrom_ = badgeDrawn_;
    badgeTarget_ = badgeScaleFor(phase_, {bars_.data(), std::size_t(barCount_)});
    levelAnim_.stop();
    levelAnim_.start();
    relayout();
}

void VoicePill::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void VoicePill::setLevels(std::span<const float> levels) {
    const std::size_t n = std::min<std::size_t>(levels.size(), kBarCount);
    // With 20 levels n is 14 and the last 14 are kept. With no levels the span is empty.
    const std::span<const float> newest = levels.subspan(levels.size() - n);
    // -1 stands for "no bar shown" so that the first real level counts as a change.
    const float previousNewest = barCount_ > 0 ? bars_[barCount_ - 1] : -1.0f;
    const bool sameCount = int(n) == barCount_;
    if (sameCount && std::equal(newest.begin(), newest.end(), bars_.begin())) return;

    fromBars_ = drawnBars_;
    for (std::size_t i = 0; i < n; ++i) bars_[i] = newest[i];
    // A new bar count changes the content width, so the bars snap to their values and the layout
    // is redone.
    if (!sameCount) {
        // A different number of bars: no partial heights to ease from.
        for (std::size_t i = 0; i < n; ++i) fromBars_[i] = drawnBars_[i] = newest[i];
        barCount_ = int(n);
        relayout();
    }
    badgeFrom_ = badgeDrawn_;
    badgeTarget_ = badgeScaleFor(phase_, newest);
    // The bars and the badge move when the newest level changes.
    if (n > 0 && newest.back() != previousNewest) {
        levelAnim_.stop();
        levelAnim_.start();
    } else {
        // When the newest level has not changed, the bars and badge snap to their targets without
        // an ease.
        drawnBars_ = bars_;
        badgeDrawn_ = badgeTarget_;
        update();
    }
}

void VoicePill::setComposited(bool composited) {
    if (composited == composited_) return;
    composited_ = composited;
    setAttribute(Qt::WA_TranslucentBackground, composited_);
    // Without a compositor, updateMask keeps the panel cut to the capsule. With one, it returns
    // early.
    if (composited_) clearMask();
    updateMask();
    update();
}

BadgeLook VoicePill::badge() const { return badgeFor(model_.message(), model_.icon(), phase_); }

QString VoicePill::shownLine() const { return shownLine_; }
bool VoicePill::lineIsPlaceholder() const { return placeholder_; }

QFont VoicePill::lineFont() const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

void VoicePill::relayout() {
    const QFontMetricsF metrics(lineFont());
    if (const std::optional<QString>& message = model_.message()) {
        placeholder_ = false;
        QString line = *message;
        line.replace(u'\n', u' ');
        // A message is one line: newlines become spaces and the tail is elided to 406 px.
        shownLine_ = metrics.elidedText(line, Qt::ElideRight, kMessageMaxWidth);
    } else {
        const QString line = transcriptFor(phase_, text_, &placeholder_);
        // Cut at the head, so the newest words stay in view.
        shownLine_ = metrics.elidedText(QString(line).replace(u'\n', u' '), Qt::ElideLeft, kTranscriptMaxWidth);
    }
    // The line width sets the capsule width, so the mask and the paint follow it.
    updateMask();
    update();
}

double VoicePill::contentWidth() const {
    const double line = std::ceil(QFontMetricsF(lineFont()).horizontalAdvance(shownLine_));
    if (model_.message()) return line;
    // With 14 bars: 14 × 3 + 13 × 2.5 + 12 = 86.5 px ahead of the transcript.
    const double bars = barCount_ > 0 ? barCount_ * kBarWidth + (barCount_ - 1) * kBarSpacing + kSpacing : 0.0;
    return bars + std::min<double>(line, kTranscriptMaxWidth);
}

QRectF VoicePill::pillRect() const {
    const double lineHeight = QFontMetricsF(lineFont()).height();
    // The height is whichever is taller of the badge, the bar box and the text line, plus 11 px
    // above and below.
    const double h = 2 * kPadV + std::max({kBadge, kBarBox, lineHeight});
    const double w = 2 * kPadH + kBadge + kSpacing + contentWidth();
    // The capsule is centred horizontally and sits on the widget's bottom edge. A content width of
    // 286.5 gives w = 360.5 and x = 79.75.
    return {(kWidth - w) / 2.0, kHeight - h, w, h};
}

QRectF VoicePill::currentPillRect() const {
    const QRectF rest = pillRect();
    // At appearance 0 the capsule is 85 % size and 14 px lower; at 1 it is at rest.
    const double scale = kHiddenScale + (1.0 - kHiddenScale) * appear_;
    const double drop = kHiddenDrop * (1.0 - appear_);
    const QSizeF size = rest.size() * scale;
    QRectF r(QPointF(0, 0), size);
    r.moveCenter(rest.center() + QPointF(0, drop));
    return r;
}

void VoicePill::onVisibleChanged(bool visible) {
    appearAnim_.stop();
    // Starting from the current appearance lets an interrupted fade turn around without jumping.
    appearFrom_ = appear_;
    appearTo_ = visible ? 1.0 : 0.0;
    switch (model_.lastMotion()) {
        case HUDModel::Motion::Instant:
            appear_ = appearTo_;
            updateMask();
            update();
            return;
        case HUDModel::Motion::AppearSpring:
            appearAnim_.setDuration(kAppearMs);
            {
                QEasingCurve spring;
                spring.setCustomType(appearSpring);
                appearAnim_.setEasingCurve(spring);
            }
            break;
        case HUDModel::Motion::FadeEaseIn:
            appearAnim_.setDuration(kFadeMs);
            appearAnim_.setEasingCurve(QEasingCurve::InQuad);
            break;
    }
    appearAnim_.start();
}

void VoicePill::updateMask() {
    if (composited_) return;
    QWidget* panel = window();
    // Below 2 % appearance the panel is masked away entirely rather than drawn as a sliver.
    if (appear_ <= 0.02) {
        // Nothing to show: a shape outside the window hides all of it.
        panel->setMask(QRegion(-2, -2, 1, 1));
        return;
    }
    QPainterPath capsule;
    const QRectF r = currentPillRect();
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // The capsule's polygon is in pill coordinates and is shifted into panel coordinates before
    // masking the window.
    panel->setMask(QRegion(capsule.toFillPolygon().toPolygon()).translated(mapTo(panel, QPoint(0, 0))));
}

void VoicePill::paintEvent(QPaintEvent*) {
    // Nothing is painted once fully hidden, unless an animation is about to move it.
    if (appear_ <= 0.0 && !appearing()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF rest = pillRect();
    const double scale = kHiddenScale + (1.0 - kHiddenScale) * appear_;
    // This scales and slides about the rest centre, the same transform currentPillRect uses for
    // the mask.
    p.translate(rest.center() + QPointF(0, kHiddenDrop * (1.0 - appear_)));
    p.scale(scale, scale);
    p.translate(-rest.center());
    // Fading uses opacity only when composited; the masked window relies on its shape instead.
    if (composited_) p.setOpacity(std::clamp(appear_, 0.0, 1.0));

    const double radius = rest.height() / 2;
    const QPalette& pal = palette();
    const QColor ink = pal.color(QPalette::WindowText);

    if (composited_) {
        // A soft shadow, 16 points of blur, 6 points down, black at 25 % in all.
        p.setPen(Qt::NoPen);
        constexpr int kLayers = 8;
        // The largest, faintest layer is drawn first. Alpha runs from about 0.0070 (outer) to
        // 0.056 (inner), so the darker core overlaps the edges.
        for (int i = kLayers; i >= 1; --i) {
            const double grow = 16.0 * i / kLayers;
            QRectF s = rest.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2).translated(0, 6);
            p.setBrush(withAlpha(Qt::black, 0.25 / kLayers * (1.0 - double(i - 1) / kLayers) * 1.8));
            p.drawRoundedRect(s, s.height() / 2, s.height() / 2);
        }
    }

    QPainterPath capsule;
    capsule.addRoundedRect(rest, radius, radius);
    p.fillPath(capsule, withAlpha(pal.color(QPalette::Window), composited_ ? 0.86 : 1.0));
    p.setPen(QPen(withAlpha(ink, 0.10), 1.0));
    p.setBrush(Qt::NoBrush);
    // The border sits half a pixel inside, so the 1 px pen lands on whole pixels.
    p.drawRoundedRect(rest.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    // Badge.
    const BadgeLook look = badge();
    QColor circle;
    switch (look.tint) {
        case BadgeTint::Accent: circle = pal.color(QPalette::Highlight); break;
        case BadgeTint::Orange: circle = QColor(255, 149, 0); break;
        case BadgeTint::Faint: circle = withAlpha(ink, 0.55 * 0.30); break;
        case BadgeTint::Red: circle = withAlpha(QColor(255, 59, 48), 0.90); break;
    }
    const QPointF badgeCentre(rest.left() + kPadH + kBadge / 2, rest.center().y());
    p.save();
    p.translate(badgeCentre);
    // badgeDrawn_ scales the circle and its symbol about the badge centre.
    p.scale(badgeDrawn_, badgeDrawn_);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(QPointF(0, 0), kBadge / 2, kBadge / 2);
    QFont symbolFont = font();
    symbolFont.setPixelSize(13);
    symbolFont.setBold(true);
    p.setFont(symbolFont);
    const std::string symbol = look.symbol.toStdString();
    ui::paintSymbol(p, QRectF(-8, -8, 16, 16), symbol, Qt::white);
    p.restore();

    double x = rest.left() + kPadH + kBadge + kSpacing;
    const double cy = rest.center().y();
    if (!model_.message() && barCount_ > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, 0.80));
        for (int i = 0; i < barCount_; ++i) {
            // The bar height runs from 4 px at level 0 to 26 px at level 1, so a silent bar stays
            // visible.
            const double h = 4 + 22 * std::clamp<double>(drawnBars_[i], 0.0, 1.0);
            p.drawRoundedRect(QRectF(x, cy - h / 2, kBarWidth, h), kBarWidth / 2, kBarWidth / 2);
            x += kBarWidth + kBarSpacing;
        }
        // The loop leaves one bar spacing after the last bar; this turns it into the full kSpacing
        // gap counted in contentWidth.
        x += kSpacing - kBarSpacing;
    }
    p.setFont(lineFont());
    p.setPen(placeholder_ ? withAlpha(ink, 0.55) : ink);
    const double lineWidth = rest.right() - kPadH - x;
    // The extra pixel keeps rounding from clipping the last glyph of a line measured to fit.
    p.drawText(QRectF(x, rest.top(), lineWidth + 1, rest.height()), Qt::AlignLeft | Qt::AlignVCenter, shownLine_);
}

}  // namespace padlark::voice
