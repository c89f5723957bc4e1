// The timer table shared by the poll loop and the simulated queue: order, cancelling, and what a
// repeat does when it is taken late.
#include <gtest/gtest.h>

#include <vector>

#include "platform/timer_table.h"

namespace padlark::testing {
namespace {

using platform::Task;
using platform::TimerTable;

Task tagged(std::uint64_t tag) { return Task{nullptr, nullptr, tag}; }

// Takes everything due by until: (tag, due) in the order the table hands them out.
std::vector<std::pair<std::uint64_t, double>> drain(TimerTable& table, double until) {
    std::vector<std::pair<std::uint64_t, double>> out;
    Task task;
    double due = 0;
    while (table.take_due(until, &task, &due)) out.emplace_back(task.arg, due);
    return out;
}

TEST(TimerTable, EarliestFirstTiesInScheduleOrderAndNothingPastTheLimit) {
    TimerTable table(TimerTable::Missed::FireEach);
    table.add(30, 0, tagged(3));
    table.add(10, 0, tagged(1));
    table.add(10, 0, tagged(2));
    table.add(31, 0, tagged(4));
    EXPECT_EQ(table.next_due(), 10);
    const std::vector<std::pair<std::uint64_t, double>> first{{1, 10}, {2, 10}, {3, 30}};
    EXPECT_EQ(drain(table, 30), first);  // due exactly at the limit counts as due
    EXPECT_EQ(table.live(), 1);
    EXPECT_EQ(table.next_due(), 31);
    EXPECT_EQ(drain(table, 40), (std::vector<std::pair<std::uint64_t, double>>{{4, 31}}));
    EXPECT_EQ(table.live(), 0);
    EXPECT_EQ(table.next_due(), -1);
}

TEST(TimerTable, ARescheduledRepeatQueuesBehindWhatWasAlreadyWaiting) {
    TimerTable table(TimerTable::Missed::FireEach);
    table.add(10, 10, tagged(1));  // next turn at 20, scheduled after the one-shot below
    table.add(20, 0, tagged(2));
    const std::vector<std::pair<std::uint64_t, double>> taken{{1, 10}, {2, 20}, {1, 20}};
    EXPECT_EQ(drain(table, 20), taken);
}

TEST(TimerTable, ALateRepeatFiresPerMissedIntervalOrResumesFromNow) {
    struct Case {
        TimerTable::Missed missed;
        std::vector<std::pair<std::uint64_t, double>> taken;
        double next;
    };
    const Case cases[] = {
        {TimerTable::Missed::FireEach, {{5, 10}, {5, 20}, {5, 30}}, 40},
        {TimerTable::Missed::SkipToNow, {{5, 10}}, 45},
    };
    for (const Case& c : cases) {
        TimerTable table(c.missed);
        table.add(10, 10, tagged(5));
        EXPECT_EQ(drain(table, 35), c.taken);
        EXPECT_EQ(table.next_due(), c.next);
        EXPECT_EQ(table.live(), 1);
    }
}

TEST(TimerTable, CancelStopsOnlyALiveTimerOnceAndIdsAreNeverReused) {
    TimerTable table(TimerTable::Missed::SkipToNow);
    const platform::TimerId a = table.add(10, 0, tagged(1));
    const platform::TimerId b = table.add(10, 5, tagged(2));
    const platform::TimerId other = table.new_id();
    EXPECT_TRUE(table.cancel(b));
    EXPECT_FALSE(table.cancel(b));
    EXPECT_FALSE(table.cancel(0));
    EXPECT_FALSE(table.cancel(other));
    const platform::TimerId c = table.add(12, 0, tagged(3));  // takes the cancelled timer's slot
    EXPECT_EQ(table.live(), 2);
    for (platform::TimerId id : {b, other}) {
        EXPECT_NE(c, id);
        EXPECT_NE(a, id);
    }
    EXPECT_NE(a, c);
    EXPECT_EQ(drain(table, 20), (std::vector<std::pair<std::uint64_t, double>>{{1, 10}, {3, 12}}));
    EXPECT_FALSE(table.cancel(a));  // a one-shot that has run is gone
}

}  // namespace
}  // namespace padlark::testing
