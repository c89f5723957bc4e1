/*
 * Drives the engine through its exported start, reload, enable and query calls on the simulated
 * platform, and checks what it prints to standard error, which profiles it builds, how it fills
 * its device slots and how often its timer fires. Each test uses the fixture's temporary config
 * file; the fixture's start writes that file and then runs the queued work.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace padlark::testing {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class LifecycleTest : public EngineTest {};

// One start attempt: the config text to write, the result padlark_engine_start should return, and
// the exact standard-error text, where PATH stands for the temporary config path.
struct StartCase {
    const char* name;
    const char* config;  // nullptr: no file at all
    int result;
    const char* error;
};

TEST_F(LifecycleTest, StartFailsWithoutAProfileAndProceedsWithOne) {
    const StartCase cases[] = {
        {"missing file", nullptr, 1, "no config at PATH\nno remotes configured\n"},
        {"empty file", "", 1, "no remotes configured\n"},
        {"only comments", "# nothing\n   # here\n\n", 1, "no remotes configured\n"},
        {"one bare line", "hello\n", 0, ""},
        {"a profile", "[614]\n", 0, ""},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets and removes the file because a started engine ignores a second start,
        // and a file left by an earlier case would turn the missing-file case into a read.
        engine::engine_reset_for_tests();
        std::remove(config_path().c_str());
        if (c.config) write_config(c.config);
        CaptureStderr();
        int result = padlark_engine_start(config_path().c_str());
        std::string error = GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        std::string expected = c.error;
        // The temporary directory's name changes on every run, so the first PATH is replaced by
        // the real path before comparing.
        if (auto at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, config_path());
        EXPECT_EQ(error, expected);
    }
    // "one bare line" made the 788 profile with its built-in defaults.
    ASSERT_NE(engine::profile_for(614, 0), nullptr);
}

TEST_F(LifecycleTest, BareLineCreates788WithBuiltInDefaults) {
    ASSERT_EQ(start("hello\n"), 0);
    const engine::profile* p = engine::profile_for(788, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tap_max_ms, 220);
    EXPECT_STREQ(engine::action_text(p->button[engine::kClick]), "tap");
}

TEST_F(LifecycleTest, SecondStartDoesNothing) {
    ASSERT_EQ(start("[788]\n"), 0);
    write_config("[614]\n");
    EXPECT_EQ(padlark_engine_start(config_path().c_str()), 0);
    EXPECT_EQ(engine::profile_for(614, 0), nullptr);  // the file was not read again
    EXPECT_EQ(sim.buttons.opens, 1);
}

TEST_F(LifecycleTest, StartUpNotesDoNotStopTheEngine) {
    sim.desktop.can_post = false;
    sim.buttons.open_status = 0x2c5;
    CaptureStderr();
    // Both notes go to standard error, yet the start still returns 0, and the buttons are matched
    // for each profile id in file order.
    EXPECT_EQ(start("[788]\n[614]\n"), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "note: this session does not let Padlark press keys or move the pointer yet; the General page of its settings says what is missing\n"
              "note: couldn't open remote buttons (0x2c5) - is Remote Buddy still running?\n");
    EXPECT_EQ(sim.buttons.matched, (std::vector<std::int32_t>{788, 614}));
}

TEST_F(LifecycleTest, NoTouchSourceFailsStartUpAndAllowsARetry) {
    sim.touch.is_available = false;
    CaptureStderr();
    // Without a touch source the start returns 1 and the engine stays unstarted, so the later call
    // does a full start instead of the no-op that SecondStartDoesNothing shows.
    EXPECT_EQ(start("[788]\n"), 1);
    EXPECT_EQ(GetCapturedStderr(), "cannot load MultitouchSupport\n");
    sim.touch.is_available = true;
    EXPECT_EQ(padlark_engine_start(config_path().c_str()), 0);
}

TEST_F(LifecycleTest, ConnectedListsAttachedSurfacesInSlotOrder) {
    ASSERT_EQ(start("[788]\n[614]\n"), 0);
    int out[4] = {};
    EXPECT_EQ(padlark_engine_connected(out, 4), 0);
    attach(10, 788);
    attach(11, 614);
    attach(12, 999);  // no profile: ignored
    // The count limits what is written: 1 writes only the first slot, and a count of 0 or less
    // writes nothing and returns 0.
    EXPECT_EQ(padlark_engine_connected(out, 1), 1);
    EXPECT_EQ(out[0], 788);
    EXPECT_EQ(padlark_engine_connected(out, 0), 0);
    EXPECT_EQ(padlark_engine_connected(out, -3), 0);
    EXPECT_EQ(padlark_engine_connected(out, 4), 2);
    EXPECT_EQ(out[1], 614);

    // Released slots are reused before the table grows.
    sim.touch.detach(10);
    engine::readout::scan_devices();
    attach(13, 614);
    // Surface 10 freed slot 0, and surface 13 takes it, so the table stays at two entries and 13
    // comes first.
    EXPECT_EQ(engine::g.ndev, 2);
    EXPECT_EQ(padlark_engine_connected(out, 4), 2);
    EXPECT_EQ(engine::g.devs[0].reg_id, 13u);
}

TEST_F(LifecycleTest, NoMoreThanSixteenSurfaces) {
    ASSERT_EQ(start("[788]\n"), 0);
    for (std::uint64_t id = 1; id <= 20; ++id) sim.touch.attach(id, 788);
    engine::readout::scan_devices();
    int out[32];
    // All 20 surfaces are offered in one scan, yet only 16 get slots.
    EXPECT_EQ(padlark_engine_connected(out, 32), 16);
}

TEST_F(LifecycleTest, SetEnabledNormalisesAndOnlyActsOnChange) {
    ASSERT_EQ(start("[788]\n"), 0);
    // 5 counts as enabled. An unchanged state returns 1 and closes nothing, while each change here
    // returns 0 and opens or closes the buttons.
    EXPECT_EQ(padlark_engine_set_enabled(5), 1);  // already enabled: nothing happens
    EXPECT_EQ(sim.buttons.closes, 0);
    EXPECT_EQ(padlark_engine_set_enabled(0), 0);
    EXPECT_EQ(sim.buttons.closes, 1);
    EXPECT_EQ(padlark_engine_set_enabled(0), 0);
    EXPECT_EQ(sim.buttons.closes, 1);
    EXPECT_EQ(padlark_engine_set_enabled(7), 0);  // re-opened, platform status 0
    EXPECT_EQ(sim.buttons.opens, 2);
    EXPECT_EQ(engine::g.engineEnabled, 1);
}

TEST_F(LifecycleTest, DisabledEngineStillAttachesButReportsNoTouches) {
    ASSERT_EQ(start("[788]\n"), 0);
    // The callbacks are captureless lambdas, so they reach results through a static vector, which
    // is cleared because it outlives a single test.
    static std::vector<std::string> calls;
    calls.clear();
    padlark_on_status = [](int pid, int c) { calls.push_back("status " + std::to_string(pid) + " " + std::to_string(c)); };
    padlark_on_touch = [](int, int f, double, double, double) { calls.push_back("touch " + std::to_string(f)); };
    padlark_engine_set_enabled(0);
    attach(1, 788);
    frame(1, 1, 0.5, 0.5);
    sim.touch.detach(1);
    engine::readout::scan_devices();
    // While disabled, attach and detach still report status 1 and 0, but the frame reports no
    // touch.
    EXPECT_EQ(calls, (std::vector<std::string>{"status 788 1", "status 788 0"}));
    padlark_on_touch = nullptr;  // clearing a slot while running is safe
    padlark_engine_set_enabled(1);
    attach(2, 788);
    frame(2, 1, 0.5, 0.5);
    // After re-enabling, only the status for surface 2 is added, because the touch callback was
    // cleared.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(LifecycleTest, IdleEngineWakesOnlyForItsRescan) {
    ASSERT_EQ(start("[788]\n"), 0);
    long before = sim.queue.fired();
    at(60'000);
    long idle = sim.queue.fired() - before;
    EXPECT_EQ(idle, 12);  // one rescan every 5 s, nothing else

    attach(1, 788);
    before = sim.queue.fired();
    at(120'000);
    // From 60 s to 120 s, sampling every 10 ms gives 60,000 / 10 = 6,000 firings; 250 and 5,000
    // are multiples of 10, so they add none.
    long busy = sim.queue.fired() - before;
    // 10 ms sampling and the 250 ms watchdog run while a surface is attached. The engine's work
    // shares one timer: the watchdog and the rescan fall on sampling times and wake nothing more.
    EXPECT_EQ(busy, 6000);
}

TEST_F(LifecycleTest, ReloadKeepsTablesWhenTheFileIsGone) {
    ASSERT_EQ(start("[788]\ntap_max_ms = 111\n"), 0);
    std::remove(config_path().c_str());
    CaptureStderr();
    // A reload whose file is gone prints the missing-config note and keeps the profile it had, so
    // tap_max_ms stays 111 until the next reload reads 150.
    padlark_engine_reload();
    EXPECT_EQ(GetCapturedStderr(), "no config at " + config_path() + "\n");
    EXPECT_EQ(engine::profile_for(788, 0)->tap_max_ms, 111);
    write_config("[788]\ntap_max_ms = 150\n");
    padlark_engine_reload();
    EXPECT_EQ(engine::profile_for(788, 0)->tap_max_ms, 150);
}

}  // namespace
}  // namespace padlark::testing
