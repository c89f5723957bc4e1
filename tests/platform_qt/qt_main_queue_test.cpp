// The application's main queue on Qt's event loop: work posted from any thread runs on the
// queue's thread, once, in the order each poster posted it, including work posted by the
// queue's own fd watches and timers (which runs without an event of its own), work posted while
// a drain runs and work posted from a nested event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <unistd.h>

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

// A pipe stands in for a device: its watch posts one task per byte it reads.
struct PipeDevice {
    QtMainQueue* queue = nullptr;
    Log* log = nullptr;
    std::uint64_t poster = 0;
    std::uint64_t next = 0;
    int fds[2] = {-1, -1};

    PipeDevice() {
        if (pipe(fds) != 0) fds[0] = fds[1] = -1;
    }
    ~PipeDevice() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    static void on_readable(void* self, std::uint64_t) {
        auto* d = static_cast<PipeDevice*>(self);
        char bytes[64];
        const ssize_t n = ::read(d->fds[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) d->queue->post(Task{Log::record, d->log, tagged(d->poster, d->next++)});
    }
};

TEST(QtMainQueueTest, WorkPostedFromSeveralThreadsRunsOnceInEachPostersOrder) {
    QCoreApplication app(g_argc, g_argv);
    QtMainQueue queue;
    Log log;
    constexpr int kThreads = 4;
    constexpr std::uint64_t kEach = 3000;
    // A device read on the queue's thread posts alongside the others.
    PipeDevice device;
    ASSERT_GE(device.fds[0], 0);
    device.queue = &queue;
    device.log = &log;
    device.poster = kThreads + 1;
    queue.watch_fd(device.fds[0], Task{PipeDevice::on_readable, &device, 0});
    std::thread feeder([&device] {
        for (std::uint64_t i = 0; i < kEach; ++i) {
            const char byte = 1;
            if (::write(device.fds[1], &byte, 1) != 1) return;
            if (i % 16 == 0) std::this_thread::yield();
        }
    });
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
    feeder.join();
    run_until(log, (kThreads + 2) * kEach);

    EXPECT_FALSE(log.elsewhere) << "work ran off the queue's thread";
    ASSERT_EQ(log.ran.size(), (kThreads + 2) * kEach);
    std::vector<std::uint64_t> next(kThreads + 2, 0);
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

// A frame a device's watch posts has run by the time the loop's pass that read it returns, on
// Qt's GLib dispatcher and on its own alike: a loop that waits for it never sleeps on it.
TEST(QtMainQueueTest, WorkAWatchPostsHasRunWhenThePassThatReadItReturns) {
    for (const bool glib : {true, false}) {
        if (glib)
            qunsetenv("QT_NO_GLIB");
        else
            qputenv("QT_NO_GLIB", "1");
        QCoreApplication app(g_argc, g_argv);
        QtMainQueue queue;
        Log log;
        PipeDevice device;
        ASSERT_GE(device.fds[0], 0);
        device.queue = &queue;
        device.log = &log;
        queue.watch_fd(device.fds[0], Task{PipeDevice::on_readable, &device, 0});
        for (int frame = 1; frame <= 3; ++frame) {
            const char byte = 1;
            ASSERT_EQ(::write(device.fds[1], &byte, 1), 1);
            QElapsedTimer clock;
            clock.start();
            // One pass at a time: the check comes right after the pass that read the frame.
            while (device.next < static_cast<std::uint64_t>(frame) && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            EXPECT_EQ(log.ran.size(), device.next) << (glib ? "GLib" : "Qt's own") << " dispatcher, frame " << frame;
        }
    }
    qunsetenv("QT_NO_GLIB");
}

// A device's watch that runs a nested event loop (as a modal dialog would) until work posted by
// a timer has run: that work must run inside the nested loop, not wait for the watch to return.
struct NestedInWatch {
    QtMainQueue* queue = nullptr;
    Log log;
    PipeDevice device;

    static void on_readable(void* self, std::uint64_t) {
        auto* n = static_cast<NestedInWatch*>(self);
        char byte = 0;
        if (::read(n->device.fds[0], &byte, 1) != 1) return;
        Log::record(&n->log, 1);
        n->queue->after(0, Task{on_timer, n, 0});
        QEventLoop nested;
        QElapsedTimer clock;
        clock.start();
        while (n->log.ran.size() < 2 && clock.elapsed() < 10000) nested.processEvents(QEventLoop::WaitForMoreEvents, 20);
        Log::record(&n->log, 3);
    }
    static void on_timer(void* self, std::uint64_t) {
        auto* n = static_cast<NestedInWatch*>(self);
        n->queue->post(Task{Log::record, &n->log, 2});
    }
};

TEST(QtMainQueueTest, WorkPostedFromATimerInsideAWatchsNestedLoopRunsInThatLoop) {
    QCoreApplication app(g_argc, g_argv);
    QtMainQueue queue;
    NestedInWatch n;
    ASSERT_GE(n.device.fds[0], 0);
    n.queue = &queue;
    queue.watch_fd(n.device.fds[0], Task{NestedInWatch::on_readable, &n, 0});
    const char byte = 1;
    ASSERT_EQ(::write(n.device.fds[1], &byte, 1), 1);
    run_until(n.log, 3);
    EXPECT_EQ(n.log.ran, (std::vector<std::uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace padlark::testing
