// The engine handles contact frames without touching the heap once it is warmed up.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tests/engine/engine_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace padlark::testing {
namespace {

class AllocationTest : public EngineTest {};

TEST_F(AllocationTest, TenThousandScrollFramesAllocateNothing) {
    ASSERT_EQ(start("[788]\npointer_move = 1\ncircle_scroll = 1\ncircle_min_radius = 0.28\nmomentum = 1\n"), 0);
    attach(1, 788);
    sim.keep_effects = false;
    double t = 100;
    auto ring = [&](double deg) {
        double a = deg * M_PI / 180;
        platform::Contact c{true, float(0.5 + 0.4 * std::cos(a)), float(0.5 + 0.4 * std::sin(a)), 1.0f};
        sim.queue.run_until(t += 8);
        sim.touch.deliver(1, &c, 1);
        sim.queue.run_pending();
    };
    // Warm up: one whole touch with its lift and coast, so every pool has its size.
    for (int i = 0; i < 100; ++i) ring(-3.0 * i);
    platform::Contact none{};
    sim.touch.deliver(1, &none, 0);
    sim.queue.run_until(t += 2000);

    long before = allocations.load();
    for (int i = 0; i < 10'000; ++i) ring(-3.0 * i);
    sim.touch.deliver(1, &none, 0);
    sim.queue.run_until(t += 2000);
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace padlark::testing
