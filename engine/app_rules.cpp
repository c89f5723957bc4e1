// Which per-app rule applies right now, and how its slots replace the profile's actions.
#include "engine/engine_state.h"

namespace padlark::engine {

namespace {
// Bundle ids compare without regard to the case of ASCII letters only, whatever the locale.
bool same_id(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}
}  // namespace

const app_rule* rule_now(const profile& p) {
    if (p.nrules <= 0) return nullptr;  // no rules: never ask the desktop
    char front[256];
    if (!os().workspace->frontmost_app(front, sizeof front) || !front[0]) return nullptr;
    for (int i = 0; i < p.nrules && i < kMaxRules; ++i)
        if (same_id(p.rules[i].bundle, front)) return &p.rules[i];
    return nullptr;
}

Action resolve_slot(const profile& p, const app_rule* rule, int slot) {
    if (rule && rule->slot[slot]) return rule->slot[slot];
    if (slot <= kSlotRight) return p.zone[slot];
    if (slot <= kSlotButtonMenuDouble) return p.button[slot - kSlotButtonClick];
    if (slot >= kSlotButtonHome) return p.button[kHome + (slot - kSlotButtonHome)];
    return slot == kSlotSwipeLeft ? p.swipe_left : p.swipe_right;
}

}  // namespace padlark::engine
