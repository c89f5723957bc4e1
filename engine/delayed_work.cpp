#include "engine/delayed_work.h"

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
    os().queue->after(delay_ms, platform::Task{fire, nullptr, index});
}

void delayed_reset() {
    for (slot& s : pool()) s.used = false;
}

}  // namespace padlark::engine
