#include "engine/delayed_work.h"

#include <cmath>
#include <vector>

namespace padlark::engine {

namespace {

struct slot {
    delayed work;
    bool used = false;
};

std::vector<slot>& pool() {
    static std::vector<slot> p(64);
    return p;
}

void fire(void*, std::uint64_t index) {
    slot& s = pool()[index];
    delayed work = s.work;
    s.used = false;  // free before running: the work may schedule more
    work.run(work);
}

}  // namespace

void schedule(double delay_ms, const delayed& work) {
    auto& p = pool();
    std::size_t index = 0;
    while (index < p.size() && p[index].used) ++index;
    if (index == p.size()) p.resize(p.size() * 2);  // only with more than 64 pieces pending at once
    p[index].work = work;
    p[index].used = true;
    // Delays come from the file and may be negative, NaN or huge: keep them to what a timer takes.
    constexpr double kLongest = 24 * 3600 * 1000.0;
    double delay = std::isnan(delay_ms) ? 0 : std::fmax(0, std::fmin(kLongest, delay_ms));
    os().queue->after(delay, platform::Task{fire, nullptr, index});
}

void delayed_reset() {
    for (slot& s : pool()) s.used = false;
}

}  // namespace padlark::engine
