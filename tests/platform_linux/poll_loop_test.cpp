// The poll loop that tools and tests use as their main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/linux/poll_loop.h"

namespace padlark::testing {
namespace {

using platform::Task;
using platform::linux_os::PollLoop;

// Records each task's argument as text so tests can compare run order; task() binds note to this
// Log, so the Log must outlive every task the loop still holds.
struct Log {
    std::vector<std::string> lines;
    static void note(void* self, std::uint64_t arg) { static_cast<Log*>(self)->lines.push_back(std::to_string(arg)); }
    Task task(std::uint64_t arg) { return Task{note, this, arg}; }
};

TEST(PollLoop, TimersRunInDueOrderAndTiesInScheduleOrder) {
    PollLoop loop;
    Log log;
    loop.after(30, log.task(3));
    loop.after(10, log.task(1));
    loop.after(10, log.task(2));
    // The posted task runs first although it was added last, so posted work runs ahead of timers,
    // even ones due at 10 ms. The two 10 ms timers keep the order they were scheduled in, which
    // gives 0, 1, 2, 3.
    loop.post(log.task(0));
    loop.run_for(80);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0", "1", "2", "3"}));
    // Once every task has run nothing is left scheduled, so live() is back to 0.
    EXPECT_EQ(loop.live(), 0);
}

TEST(PollLoop, CancelledTimersAndWatchesDoNotRun) {
    PollLoop loop;
    Log log;
    const auto t = loop.after(5, log.task(1));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto w = loop.watch_fd(fds[0], log.task(2));
    // Both cancels come before the pipe is written and before any turn. Neither the 5 ms timer nor
    // the watch may then run, though both would be ready during the 30 ms run.
    loop.cancel(t);
    loop.cancel(w);
    loop.cancel(12345);  // unknown: ignored
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.run_for(30);
    EXPECT_TRUE(log.lines.empty());
    close(fds[0]);
    close(fds[1]);
}

TEST(PollLoop, RepeatingTimerKeepsItsCadenceUntilCancelled) {
    PollLoop loop;
    Log log;
    const auto t = loop.repeat(0, 20, 1, log.task(7));
    // The bounds of 4 to 7 firings leave slack for scheduling delays on a busy machine rather than
    // pinning an exact count.
    loop.run_for(110);
    loop.cancel(t);
    const std::size_t fired = log.lines.size();
    EXPECT_GE(fired, 4u);
    EXPECT_LE(fired, 7u);
    // The further 50 ms shows that cancel ends the repetition: the count taken just after cancel
    // must not grow.
    loop.run_for(50);
    EXPECT_EQ(log.lines.size(), fired);
}

TEST(PollLoop, ReadableFdRunsItsTask) {
    PollLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    struct Reader {
        int fd;
        std::string got;
        static void read_all(void* self, std::uint64_t) {
            auto* r = static_cast<Reader*>(self);
            char buf[16];
            // One read into 16 bytes takes the whole three-byte write, so a single call of the
            // task is enough.
            const ssize_t n = read(r->fd, buf, sizeof buf);
            if (n > 0) r->got.append(buf, static_cast<std::size_t>(n));
        }
    } reader{fds[0], {}};
    loop.watch_fd(fds[0], Task{Reader::read_all, &reader, 0});
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    // A single turn, waiting at most 100 ms for the pipe to become readable.
    loop.run_once(100);
    EXPECT_EQ(reader.got, "abc");
    close(fds[0]);
    close(fds[1]);
}

TEST(PollLoop, PostFromAnotherThreadWakesTheLoop) {
    PollLoop loop;
    Log log;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The post comes before stop, and the expected log shows that the posted task still runs
        // before run() returns.
        loop.post(log.task(9));
        loop.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    loop.run();  // would wait forever without the wake-up
    other.join();
    // The two-second bound separates a loop that was woken from one left waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(log.lines, std::vector<std::string>{"9"});
}

TEST(PollLoop, WorkPostedOnTheLoopsOwnThreadRunsWithoutAWakeUp) {
    // The loop's own posts skip the wake-up; the work must still run before the loop waits.
    struct Poster {
        PollLoop* loop;
        Log* log;
        static void from_task(void* self, std::uint64_t arg) {
            auto* p = static_cast<Poster*>(self);
            p->loop->post(p->log->task(arg));
        }
        static void twice(void* self, std::uint64_t arg) {
            auto* p = static_cast<Poster*>(self);
            p->loop->post(Task{from_task, p, arg});  // posted work that posts again
        }
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const struct {
        const char* name;
        void (*start)(PollLoop&, Poster&, int write_fd);
    } cases[] = {
        {"a timer posts", [](PollLoop& l, Poster& p, int) { l.after(0, Task{Poster::from_task, &p, 1}); }},
        {"an fd task posts",
         [](PollLoop& l, Poster& p, int fd) {
             l.watch_fd(fd, Task{Poster::from_task, &p, 1});
         }},
        {"posted work posts again", [](PollLoop& l, Poster& p, int) { l.after(0, Task{Poster::twice, &p, 1}); }},
    };
    for (const auto& c : cases) {
        PollLoop loop;
        Log log;
        Poster poster{&loop, &log};
        loop.run_once(0);  // the loop knows its thread from here on
        c.start(loop, poster, fds[0]);
        // Every case writes a byte so that the watched case sees a readable pipe. The other cases
        // leave it unread, and the read at the end of each pass drains it before the next case.
        ASSERT_EQ(write(fds[1], "x", 1), 1);
        // A turn that waited with work pending would wait for ever; the watchdog ends that wait.
        std::atomic<bool> done{false}, rescued{false};
        // The watchdog gives the loop about five seconds (500 steps of 10 ms). It then posts an
        // empty task from its own thread to wake a loop stuck waiting, and records that it had to.
        std::thread watchdog([&] {
            for (int i = 0; i < 500 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done.load()) {
                rescued = true;
                loop.post(Task{});
            }
        });
        // At most four turns, each of which may wait without limit. The loop stops as soon as the
        // chained posts have logged their line.
        for (int turn = 0; turn < 4 && log.lines.empty(); ++turn) loop.run_once(-1);
        done = true;
        watchdog.join();
        EXPECT_EQ(log.lines, std::vector<std::string>{"1"}) << c.name;
        EXPECT_FALSE(rescued.load()) << c.name << ": the loop waited with work pending";
        char drain[8];
        [[maybe_unused]] ssize_t n = read(fds[0], drain, sizeof drain);
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(PollLoop, ATaskCanCancelAndScheduleWhileTimersRun) {
    PollLoop loop;
    struct State {
        PollLoop* loop;
        platform::TimerId victim = 0;
        std::vector<std::string> lines;
        static void first(void* self, std::uint64_t) {
            auto* s = static_cast<State*>(self);
            s->lines.push_back("first");
            s->loop->cancel(s->victim);
            s->loop->after(0, Task{later, s, 0});
        }
        static void victim_fn(void* self, std::uint64_t) { static_cast<State*>(self)->lines.push_back("victim"); }
        static void later(void* self, std::uint64_t) { static_cast<State*>(self)->lines.push_back("later"); }
    } s{&loop, 0, {}};
    loop.after(5, Task{State::first, &s, 0});
    // Both timers are due at 5 ms and first was scheduled first, so it runs before victim in the
    // same batch. Its cancel must keep victim from running, and the timer it adds with after(0)
    // must still run within this run_for.
    s.victim = loop.after(5, Task{State::victim_fn, &s, 0});
    loop.run_for(40);
    EXPECT_EQ(s.lines, (std::vector<std::string>{"first", "later"}));
}

TEST(PollLoop, ClockIsTheWallClockInMilliseconds) {
    PollLoop loop;
    const double now = loop.now_ms();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The one-second tolerance covers the time between the two reads.
    EXPECT_NEAR(now, wall, 1000);
}

}  // namespace
}  // namespace padlark::testing
