// The voice indicator: what the pill shows for each state, and when the panel appears and goes,
// on the simulated clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "voice/hud/voice_hud.h"
#include "voice/hud/voice_pill.h"

namespace padlark::voice {
namespace {

// Per the table: with a message, the icon is kept and the tint is Accent for "command" and Orange
// for the other icons, whatever the phase. With no message, the icon is always mic.fill and the
// tint is Faint while finishing and Red otherwise.
TEST(VoicePillState, Badge) {
    struct Case {
        std::optional<QString> message;
        QString icon;
        PillPhase phase;
        BadgeLook expected;
    };
    const QString msg = QStringLiteral("Copy");
    const Case cases[] = {
        {msg, "command", PillPhase::listening, {BadgeTint::Accent, "command"}},
        {msg, "command", PillPhase::idle, {BadgeTint::Accent, "command"}},
        {msg, "exclamationmark", PillPhase::idle, {BadgeTint::Orange, "exclamationmark"}},
        {msg, "bolt", PillPhase::finishing, {BadgeTint::Orange, "bolt"}},
        {std::nullopt, "command", PillPhase::finishing, {BadgeTint::Faint, "mic.fill"}},
        {std::nullopt, "exclamationmark", PillPhase::listening, {BadgeTint::Red, "mic.fill"}},
        {std::nullopt, "exclamationmark", PillPhase::idle, {BadgeTint::Red, "mic.fill"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(badgeFor(c.message, c.icon, c.phase), c.expected)
            << c.message.value_or("(none)").toStdString() << " " << c.icon.toStdString() << " " << int(c.phase);
    }
}

// Only the last level counts: 1.0 gives 1.25 and 0.2 gives 1.05, i.e. 1 + 0.25 × level for these
// cases. Phases other than listening, or no levels at all, give 1.0.
TEST(VoicePillState, BadgeSwellsWithTheNewestLevelOnlyWhileListening) {
    const std::vector<float> loud = {0.1f, 0.3f, 1.0f};
    const std::vector<float> quiet = {1.0f, 0.2f};
    EXPECT_DOUBLE_EQ(badgeScaleFor(PillPhase::listening, loud), 1.25);
    EXPECT_NEAR(badgeScaleFor(PillPhase::listening, quiet), 1.05, 1e-6);
    EXPECT_DOUBLE_EQ(badgeScaleFor(PillPhase::finishing, loud), 1.0);
    EXPECT_DOUBLE_EQ(badgeScaleFor(PillPhase::idle, loud), 1.0);
    EXPECT_DOUBLE_EQ(badgeScaleFor(PillPhase::listening, {}), 1.0);
}

// An empty transcript gives a placeholder: "Listening…" in listening and idle, "…" while
// finishing. Real text is shown as it is, not as a placeholder.
TEST(VoicePillState, Transcript) {
    bool placeholder = false;
    EXPECT_EQ(transcriptFor(PillPhase::listening, "", &placeholder), "Listening\u2026");
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(transcriptFor(PillPhase::idle, "", &placeholder), "Listening\u2026");
    EXPECT_EQ(transcriptFor(PillPhase::finishing, "", &placeholder), "\u2026");
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(transcriptFor(PillPhase::finishing, "hello", &placeholder), "hello");
    EXPECT_FALSE(placeholder);
}

TEST(VoicePillView, DrawsTheNewestFourteenLevels) {
    HUDModel model;
    VoicePill pill(model);
    pill.setPhase(PillPhase::listening);
    std::vector<float> levels(28);
    // Levels rise evenly from 0 to 1 across 28 entries, so the 14 bars must be entries 14 to 27,
    // and the last of them (1.0) gives a 1.25 badge.
    for (int i = 0; i < 28; ++i) levels[std::size_t(i)] = float(i) / 27.0f;
    levels.back() = 1.0f;
    pill.setLevels(levels);
    const std::span<const float> bars = pill.barLevels();
    ASSERT_EQ(bars.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_FLOAT_EQ(bars[i], levels[14 + i]) << i;
    EXPECT_DOUBLE_EQ(pill.badgeScaleTarget(), 1.25);

    // With fewer than 14 levels, all of them are drawn, newest last.
    const std::vector<float> few = {0.5f, 0.25f};
    pill.setLevels(few);
    ASSERT_EQ(pill.barLevels().size(), 2u);
    EXPECT_FLOAT_EQ(pill.barLevels()[1], 0.25f);
}

TEST(VoicePillView, LongTranscriptKeepsItsEnd) {
    HUDModel model;
    VoicePill pill(model);
    pill.setPhase(PillPhase::listening);
    QString text;
    // Forty "wordN " tokens make the line far too long, so it is cut at the front with a leading
    // ellipsis and the end is kept.
    for (int i = 0; i < 40; ++i) text += QStringLiteral("word%1 ").arg(i);
    text += QStringLiteral("the very end");
    pill.setText(text);
    const QString shown = pill.shownLine();
    EXPECT_TRUE(shown.endsWith("the very end")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(u'\u2026')) << shown.toStdString();
    EXPECT_FALSE(shown.contains("word0 "));
    EXPECT_FALSE(pill.lineIsPlaceholder());

    // Rebuilds the transcript font, 14 px medium, to check the shown line fits within
    // kTranscriptMaxWidth.
    QFont font = pill.font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), VoicePill::kTranscriptMaxWidth);
    // The pill keeps inside its panel.
    EXPECT_GE(pill.pillRect().left(), 0);
    EXPECT_LE(pill.pillRect().right(), VoicePill::kWidth);
}

TEST(VoicePillView, MessageReplacesTheListeningView) {
    HUDModel model;
    VoicePill pill(model);
    pill.setPhase(PillPhase::listening);
    pill.setText("typing this");
    const double listeningWidth = pill.pillRect().width();
    // Setting content on the model alone switches the pill to the message view and its badge.
    model.setContent(QStringLiteral("Copy"), "command");
    EXPECT_EQ(pill.shownLine(), "Copy");
    EXPECT_EQ(pill.badge(), (BadgeLook{BadgeTint::Accent, "command"}));
    // Natural size: the short message makes a narrower pill, still at the bottom centre.
    EXPECT_LT(pill.pillRect().width(), listeningWidth);
    EXPECT_NEAR(pill.pillRect().center().x(), VoicePill::kWidth / 2.0, 0.5);
    EXPECT_NEAR(pill.pillRect().bottom(), VoicePill::kHeight, 0.5);
}

// ---- the panel and its timing ----

class HudTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback reads screen_ each time, so a test can change or clear the screen after the
        // HUD is built.
        hud_ = std::make_unique<VoiceHUD>(queue_, [this] { return screen_; });
    }
    void TearDown() override { hud_.reset(); }
    // Moves the simulated clock to t ms since the test began.
    void at(double ms) { queue_.run_until(ms); }
    bool shown() const { return hud_->model().visible(); }
    // The panel may not exist before the first show.
    bool panelUp() const { return hud_->panel() && hud_->panel()->isVisible(); }

    platform::sim::SimQueue queue_;
    std::optional<QRect> screen_ = QRect(0, 0, 1920, 1080);
    std::unique_ptr<VoiceHUD> hud_;
};

// hide() takes seconds: 0.2 fades the pill at 60 200 ms, and the panel is taken down 250 ms later,
// at 60 450.
TEST_F(HudTimingTest, ListeningViewStaysUntilHidden) {
    hud_->show(std::nullopt, "mic.fill");
    EXPECT_TRUE(shown());
    EXPECT_TRUE(panelUp());
    EXPECT_FALSE(hud_->model().message().has_value());
    at(60'000);
    EXPECT_TRUE(shown());
    hud_->hide(0.2);
    at(60'199);
    EXPECT_TRUE(shown());
    at(60'200);
    EXPECT_FALSE(shown());
    EXPECT_TRUE(panelUp()) << "the panel stays while the pill fades";
    at(60'449);
    EXPECT_TRUE(panelUp());
    at(60'450);
    EXPECT_FALSE(panelUp());
}

// A message hides itself 2200 ms after it is shown, 1000 + 2200 = 3200 here, even over a listening
// view; the panel goes 250 ms later.
TEST_F(HudTimingTest, MessageHidesItselfEvenWhileListening) {
    hud_->show(std::nullopt, "mic.fill");
    at(1000);
    hud_->show(std::string("Voice setup: allow the microphone"), "exclamationmark");
    EXPECT_EQ(hud_->model().message(), QStringLiteral("Voice setup: allow the microphone"));
    EXPECT_EQ(hud_->model().icon(), "exclamationmark");
    at(3199);
    EXPECT_TRUE(shown());
    at(3200);
    EXPECT_FALSE(shown());
    at(3450);
    EXPECT_FALSE(panelUp());
}

// The second message at 1500 ms starts a new 2200 ms wait, so the hide comes at 3700 and not at
// 2200.
TEST_F(HudTimingTest, SecondMessageRestartsTheClock) {
    hud_->show(std::string("Copy"), "command");
    at(1500);
    hud_->show(std::string("Paste"), "command");
    at(2200);
    EXPECT_TRUE(shown()) << "the first message's hide was not cancelled";
    at(3699);
    EXPECT_TRUE(shown());
    at(3700);
    EXPECT_FALSE(shown());
}

// A show inside the 600 ms hide delay cancels the hide, so nothing is pending afterwards.
TEST_F(HudTimingTest, ShowWithinAHideDelayKeepsThePillUp) {
    hud_->show(std::string("Copy"), "command");
    hud_->hide(0.6);
    at(400);
    hud_->show(std::nullopt, "mic.fill");
    at(10'000);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(panelUp());
    EXPECT_FALSE(hud_->hidePending());
}

// A show after the fade but before the panel is taken down keeps the panel up and the pill shown.
TEST_F(HudTimingTest, ShowDuringTheFadeSkipsTheOrderOut) {
    hud_->show(std::nullopt, "mic.fill");
    hud_->hide(0.2);
    at(300);  // faded at 200, order-out due at 450
    EXPECT_FALSE(shown());
    hud_->show(std::nullopt, "mic.fill");
    at(1000);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(panelUp());
}

// Without a screen, show() changes nothing: not the visibility, the message or the icon, and no
// hide is left pending.
TEST_F(HudTimingTest, NoScreenShowsNothing) {
    screen_.reset();
    hud_->show(std::string("Copy"), "command");
    EXPECT_FALSE(shown());
    EXPECT_FALSE(panelUp());
    EXPECT_FALSE(hud_->model().message().has_value());
    EXPECT_EQ(hud_->model().icon(), HUDModel::kDefaultIcon);
    EXPECT_FALSE(hud_->hidePending());
}

// The pending hide is cancelled even though this show has no screen. The pill from the first show
// stays up.
TEST_F(HudTimingTest, ShowCancelsAPendingHideEvenWithoutAScreen) {
    hud_->show(std::nullopt, "mic.fill");
    hud_->hide(1.0);
    screen_.reset();
    hud_->show(std::nullopt, "mic.fill");
    EXPECT_FALSE(hud_->hidePending());
    at(5000);
    EXPECT_TRUE(shown());
}

// The panel is 520×120. x = area.x + (width − 520) / 2 and y = area.y + height − 120 − 40. For
// example, 1920 + (1280 − 520) / 2 = 2300 and 30 + 994 − 160 = 864.
TEST_F(HudTimingTest, PanelSitsCentredFortyPointsAboveTheWorkAreasBottom) {
    struct Case {
        QRect area;
        QPoint origin;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QPoint(700, 920)},
        {QRect(0, 0, 1920, 1032), QPoint(700, 872)},  // a panel along the bottom
        {QRect(1920, 30, 1280, 994), QPoint(2300, 864)},  // a second screen, panel on top
    };
    for (const Case& c : cases) {
        screen_ = c.area;
        hud_->show(std::nullopt, "mic.fill");
        EXPECT_EQ(hud_->panel()->pos(), c.origin);
        EXPECT_EQ(hud_->panel()->size(), QSize(520, 120));
    }
}

// The panel must not steal the active window or the keyboard focus from the line edit, and its
// flags keep it frameless, on top, unfocusable and transparent to input.
TEST_F(HudTimingTest, PanelNeverTakesTheFocusNorTheMouse) {
    QLineEdit typing;
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
    typing.setFocus();
    hud_->show(std::nullopt, "mic.fill");
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activeWindow(), &typing);
    EXPECT_TRUE(typing.hasFocus());

    const Qt::WindowFlags flags = hud_->panel()->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(hud_->panel()->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(HudTimingTest, PanelIsReused) {
    hud_->show(std::string("Copy"), "command");
    QWidget* first = hud_->panel();
    // By 3000 ms the message has hidden (2200 ms) and the panel has been taken down (250 ms
    // later), so the next show must bring back the same widget.
    at(3000);
    ASSERT_FALSE(panelUp());
    hud_->show(std::nullopt, "mic.fill");
    EXPECT_EQ(hud_->panel(), first);
    EXPECT_TRUE(panelUp());
}

}  // namespace
}  // namespace padlark::voice
