// The application's main queue on Qt's event loop: work posted from any thread runs on the
// queue's thread, once, in the order each poster posted it, including work posted while a
// drain runs and work posted from a nested event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/qt/qt_main_queue.h"

namespace padlark::testing {
namespace {

using platform::Task;
using platform::qt::QtMainQueue;

int g_argc = 1;
char g_name[] = "platform_qt_tests";
char* g_argv[] = {g_name, nullptr};

// What ran, on which thread.
struct Log {
    std::vector<std::uint64_t> ran;
    std::thread::id main = std::this_thread::get_id();
    bool elsewhere = false;

    static void record(void* self, std::uint64_t value) {
        auto* log = static_cast<Log*>(self);
        if (std::this_thread::get_id() != log->main) log->elsewhere = true;
        log->ran.push_back(value);
    }
};

// Runs the event loop until `want` tasks have run or ten seconds have passed.
void run_until(const Log& log, std::size_t want) {
    QElapsedTimer clock;
    clock.start();
    while (log.ran.size() < want && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

constexpr std::uint64_t tagged(std::uint64_t poster, std::uint64_t seq) { return poster << 32 | seq; }

TEST(QtMainQueueTest, WorkPostedFromSeveralThreadsRunsOnceInEachPostersOrder) {
    QCoreApplication app(g_argc, g_argv);
    QtMainQueue queue;
    Log log;
    constexpr int kThreads = 4;
    constexpr std::uint64_t kEach = 3000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&queue, &log, t] {
            for (std::uint64_t i = 0; i < kEach; ++i) {
                queue.post(Task{Log::record, &log, tagged(static_cast<std::uint64_t>(t) + 1, i)});
                if (i % 64 == 0) std::this_thread::yield();  // interleave with the drains
            }
        });
    }
    // The queue's own thread posts too, while the others do.
    for (std::uint64_t i = 0; i < kEach; ++i) {
        queue.post(Task{Log::record, &log, tagged(0, i)});
        if (i % 256 == 0) QCoreApplication::processEvents();
    }
    for (std::thread& p : posters) p.join();
    run_until(log, (kThreads + 1) * kEach);

    EXPECT_FALSE(log.elsewhere) << "work ran off the queue's thread";
    ASSERT_EQ(log.ran.size(), (kThreads + 1) * kEach);
    std::vector<std::uint64_t> next(kThreads + 1, 0);
    for (std::uint64_t v : log.ran) {
        const std::uint64_t poster = v >> 32, seq = v & 0xffffffffu;
        ASSERT_LT(poster, next.size());
        ASSERT_EQ(seq, next[poster]) << "poster " << poster << ": out of order, lost or run twice";
        ++next[poster];
    }
}

// A task that posts more work, then runs a nested event loop until that work has run, as a
// modal dialog opened from a task would.
struct Nesting {
    QtMainQueue* queue = nullptr;
    Log log;

    static void outer(void* self, std::uint64_t) {
        auto* n = static_cast<Nesting*>(self);
        Log::record(&n->log, 1);
        n->queue->post(Task{inner, n, 0});
        QEventLoop nested;
        QElapsedTimer clock;
        clock.start();
        while (n->log.ran.size() < 4 && clock.elapsed() < 10000) nested.processEvents(QEventLoop::WaitForMoreEvents, 20);
        Log::record(&n->log, 5);
    }
    static void inner(void* self, std::uint64_t) {
        auto* n = static_cast<Nesting*>(self);
        Log::record(&n->log, 2);
        n->queue->post(Task{Log::record, &n->log, 3});
        n->queue->post(Task{Log::record, &n->log, 4});
    }
};

TEST(QtMainQueueTest, WorkPostedWhileADrainRunsOrFromANestedLoopRunsOnceInOrder) {
    QCoreApplication app(g_argc, g_argv);
    QtMainQueue queue;
    Nesting n;
    n.queue = &queue;
    queue.post(Task{Nesting::outer, &n, 0});
    queue.post(Task{Log::record, &n.log, 6});  // in the outer drain's batch: runs once outer returns
    run_until(n.log, 6);
    // Posting goes on working once every drain event has been given back.
    queue.post(Task{Log::record, &n.log, 7});
    run_until(n.log, 7);
    EXPECT_EQ(n.log.ran, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace padlark::testing
