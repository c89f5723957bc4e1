// The engine's later work: the table's order and capacity, and the one timer the host keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/deadline_table.h"
#include "engine/scheduled_work.h"
#include "tests/engine/engine_fixture.h"

namespace padlark::testing {
namespace {

using engine::DeadlineTable;
using engine::delayed;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

delayed tagged(int tag) {
    delayed w;
    w.zone = tag;
    return w;
}

// Takes everything due by `until` and lists the tags in the order they came.
std::vector<int> drain(DeadlineTable& table, double until) {
    std::vector<int> tags;
    delayed w;
    while (table.take_due(until, &w)) tags.push_back(w.zone);
    return tags;
}

TEST(DeadlineTable, DueWorkComesInTimeThenSchedulingOrder) {
    DeadlineTable table;
    table.add(20, 0, tagged(1));
    table.add(10, 0, tagged(2));
    table.add(20, 0, tagged(3));
    engine::DeadlineId cancelled = table.add(15, 0, tagged(4));
    table.add(10, 0, tagged(5));
    table.cancel(cancelled);
    EXPECT_EQ(table.next_due(), 10);
    EXPECT_EQ(drain(table, 9), std::vector<int>{});
    EXPECT_EQ(drain(table, 20), (std::vector<int>{2, 5, 1, 3}));
    EXPECT_EQ(table.next_due(), engine::kNoDeadline);
}

TEST(DeadlineTable, PeriodicWorkQueuesBehindWhatWasScheduledBeforeItsTurn) {
    DeadlineTable table;
    table.add(0, 10, tagged(1));  // every 10 ms from 0
    table.add(10, 0, tagged(2));  // scheduled before the periodic work's turn at 10 was set
    EXPECT_EQ(drain(table, 0), std::vector<int>{1});
    table.add(10, 0, tagged(3));  // scheduled after it
    EXPECT_EQ(drain(table, 10), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(table.next_due(), 20);
}

TEST(DeadlineTable, PeriodicWorkTakenLateRunsOnceAndResumesFromThen) {
    DeadlineTable table;
    table.add(0, 10, tagged(1));
    EXPECT_EQ(drain(table, 55), std::vector<int>{1});
    EXPECT_EQ(table.next_due(), 65);
}

TEST(DeadlineTable, AFullTableRefusesWorkAndFreedSlotsServeAgain) {
    DeadlineTable table;
    engine::DeadlineId first = 0;
    for (int i = 0; i < DeadlineTable::kCapacity; ++i) {
        engine::DeadlineId id = table.add(100 + i, 0, tagged(i));
        ASSERT_NE(id, 0u);
        if (i == 0) first = id;
    }
    EXPECT_EQ(table.add(1, 0, tagged(-1)), 0u);
    EXPECT_EQ(table.next_due(), 100);  // the refused work is nowhere
    table.cancel(first);
    EXPECT_NE(table.add(1, 0, tagged(-2)), 0u);
    EXPECT_EQ(drain(table, 100), (std::vector<int>{-2}));
}

class HostTimerTest : public EngineTest {};

TEST_F(HostTimerTest, AllTheEnginesWorkWaitsOnOneTimer) {
    ASSERT_EQ(start("[788]\nbutton_volup = key:up\nmomentum = 1\n"), 0);
    EXPECT_EQ(sim.queue.pending(), 1);  // the rescan
    attach(1, 788);
    sim.buttons.attach(788);
    at(1000);
    frame(1, 1, 0.8, 0.5);
    at(1050);
    frame(1, 0, 0.8, 0.5);                     // a tap settling
    sim.buttons.press(788, platform::RemoteButton::VolumeUp, true);  // a held key repeating
    sim.queue.run_pending();
    // Sampling, the watchdog, the rescan, the settling tap and the key repeat.
    EXPECT_EQ(sim.queue.pending(), 1);
    EXPECT_EQ(engine::next_deadline(), sim.queue.now_ms() + 10);

    padlark_engine_set_enabled(0);
    sim.touch.detach(1);
    engine::readout::scan_devices();
    sim.queue.run_pending();
    EXPECT_EQ(sim.queue.pending(), 1);  // only the rescan is left
}

TEST_F(HostTimerTest, WorkBeyondTheTablesCapacityIsALoggedFaultNotACrash) {
    ASSERT_EQ(start("[788]\n"), 0);
    static int ran = 0;
    ran = 0;
    delayed w;
    w.run = [](const delayed&, double) { ++ran; };
    const double now = sim.queue.now_ms();
    CaptureStderr();
    int kept = 0;
    for (int i = 0; i < DeadlineTable::kCapacity + 2; ++i) kept += engine::schedule(now, 5, w) ? 1 : 0;
    std::string err = GetCapturedStderr();
    EXPECT_EQ(kept, DeadlineTable::kCapacity - 1);  // the rescan holds one slot
    EXPECT_NE(err.find("padlark engine fault: deadline table full"), std::string::npos) << err;
    EXPECT_EQ(engine::tick(now + 5), now + 5000);  // what was kept ran; the rescan is next
    EXPECT_EQ(ran, kept);
}

}  // namespace
}  // namespace padlark::testing
