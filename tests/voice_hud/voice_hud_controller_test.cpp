// The indicator attached to a voice controller (scripted speech and microphone, simulated
// clock): the pill follows the session from listening through the final words to hiding.
#include <QWidget>

#include <vector>

#include "tests/support/voice_controller_fixture.h"
#include "voice/hud/voice_hud.h"
#include "voice/hud/voice_pill.h"

namespace padlark::testing {
namespace {

using voice::BadgeTint;
using voice::PillPhase;

// The generation number passed to every button() call in these tests.
constexpr int kFirstGen = 614;

class HudOnController : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The screen callback always returns a 1280×800 area, so the HUD always has somewhere to
        // show.
        hud = std::make_unique<voice::VoiceHUD>(queue, [] { return std::optional<QRect>(QRect(0, 0, 1280, 800)); });
    }
    void TearDown() override {
        // The controller is destroyed before the HUD that is attached to it.
        controller.reset();
        hud.reset();
        ControllerTest::TearDown();
    }
    std::unique_ptr<voice::VoiceHUD> hud;
};

TEST_F(HudOnController, PillFollowsASession) {
    voice::VoiceController& vc = make();
    hud->attach(vc);
    voice::VoicePill* pill = hud->pill();
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(hud->model().visible()) << "attaching shows nothing";

    vc.button(kFirstGen, true);
    EXPECT_TRUE(hud->model().visible());
    EXPECT_TRUE(hud->panel()->isVisible());
    EXPECT_EQ(pill->phase(), PillPhase::listening);
    EXPECT_EQ(pill->badge().tint, BadgeTint::Red);
    EXPECT_EQ(pill->shownLine(), "Listening\u2026");

    // 160 zero samples, 10 ms at 16 kHz, carry a level of 0.2, which the controller scales to 1.0.
    // So the newest bar reads 1, the oldest reads 0, and the badge aims at 1.25.
    const std::vector<float> quiet(160, 0.0f);
    vc.feed({quiet.data(), int(quiet.size()), 16000}, 0.2f);  // 0.2 × 9, capped at 1
    ASSERT_EQ(pill->barLevels().size(), 14u);
    EXPECT_FLOAT_EQ(pill->barLevels().back(), 1.0f);
    EXPECT_FLOAT_EQ(pill->barLevels().front(), 0.0f);
    EXPECT_DOUBLE_EQ(pill->badgeScaleTarget(), 1.25);

    speech.result("hello there", false);
    EXPECT_EQ(pill->shownLine(), "hello there");
    EXPECT_FALSE(pill->lineIsPlaceholder());

    vc.button(kFirstGen, false);
    EXPECT_EQ(pill->phase(), PillPhase::finishing);
    EXPECT_EQ(pill->badge().tint, BadgeTint::Faint);
    EXPECT_DOUBLE_EQ(pill->badgeScaleTarget(), 1.0);

    // The final result ends the session, and the hide comes 600 ms later: still visible at 599 ms,
    // gone at 600 ms, and the panel taken down 250 ms after the fade.
    speech.result("hello there", true);
    EXPECT_EQ(vc.phase(), voice::VoiceController::Phase::idle);
    EXPECT_TRUE(hud->hidePending());
    advance(599);
    EXPECT_TRUE(hud->model().visible());
    advance(1);
    EXPECT_FALSE(hud->model().visible());
    advance(250);
    EXPECT_FALSE(hud->panel()->isVisible());
}

TEST_F(HudOnController, RefusalShowsItsMessageAndGoes) {
    // A denied microphone makes the button press show the setup message with an orange badge; the
    // message then hides by itself within 2200 ms.
    mic.status = voice::MicAuth::denied;
    voice::VoiceController& vc = make();
    hud->attach(vc);
    vc.button(kFirstGen, true);
    ASSERT_TRUE(hud->model().message().has_value());
    EXPECT_EQ(*hud->model().message(), "Voice setup: allow the microphone");
    EXPECT_EQ(hud->pill()->badge().tint, BadgeTint::Orange);
    advance(2200);
    EXPECT_FALSE(hud->model().visible());
}

}  // namespace
}  // namespace padlark::testing
