/*
 * Answers the tools' questions by index into the engine's profile table, the static field table
 * and each profile's rules. Each lookup goes through a bounds check, so an out-of-range index
 * gives null, 0 or FieldKind::Int instead of reading past a table. The loaders forward straight to
 * the engine. A scan takes the same path as the source's change notice.
 */
#include "engine/engine_readout.h"

#include "engine/engine_state.h"
#include "engine/host_timer.h"

namespace padlark::engine::readout {

namespace {
// Out-of-range indexes read as absent rather than past the tables.
profile* profileAt(int index) { return index >= 0 && index < g.nprof ? &g.prof[index] : nullptr; }
// Valid indexes run from 0 to profile_field_count − 1.
const ProfileField* fieldAt(int index) {
    return index >= 0 && index < profile_field_count ? &profile_fields[index] : nullptr;
}
// Both the profile and the rule index must be in range. The rule is checked against that profile's
// nrules.
const app_rule* ruleAt(int p, int r) {
    const profile* prof = profileAt(p);
    return prof && r >= 0 && r < prof->nrules ? &prof->rules[r] : nullptr;
}
}  // namespace

void load_config_from(std::FILE* stream) { engine::load_config_from(stream); }
void load_config(const char* path) { engine::load_config(path); }
// The deadline that on_surfaces_changed returns re-arms the host timer, so that work the scan
// schedules gets its turn.
void scan_devices() {
    const double now = clock_now();
    host_timer_arm(on_surfaces_changed(now), now);
}

bool hide_pointer_while_scrolling() { return g.hideWhileScrolling != 0; }
const char* config_path() { return g.cfgPath; }
bool debug_enabled() { return g.debug != 0; }
bool enabled() { return g.engineEnabled != 0; }

void reset_for_tests() { engine::engine_reset_for_tests(); }

int profile_count() { return g.nprof; }
std::int32_t profile_product_id(int p) {
    const profile* prof = profileAt(p);
    return prof ? prof->pid : 0;
}

int field_count() { return profile_field_count; }
const char* field_key(int f) {
    const ProfileField* field = fieldAt(f);
    return field ? field->key : nullptr;
}
FieldKind field_kind(int f) {
    const ProfileField* field = fieldAt(f);
    // An unknown index reads as Int, the same answer as the switch's fall-through.
    if (!field) return FieldKind::Int;
    switch (field->type) {
    case FieldType::Action: return FieldKind::Action;
    case FieldType::Real: return FieldKind::Real;
    case FieldType::Int: return FieldKind::Int;
    }
    return FieldKind::Int;
}
const char* field_action(int p, int f) {
    profile* prof = profileAt(p);
    const ProfileField* field = fieldAt(f);
    if (!prof || !field || field->type != FieldType::Action) return nullptr;
    // engine::field_action gives the address of the Action the field names (a zone or button
    // element when index says so). An absent action reads as null text.
    Action a = *engine::field_action(*prof, *field);
    return a ? a->text : nullptr;
}
double field_real(int p, int f) {
    const profile* prof = profileAt(p);
    const ProfileField* field = fieldAt(f);
    // The type check picks which member pointer is read. A field of another type reads as 0.
    return prof && field && field->type == FieldType::Real ? prof->*field->real : 0.0;
}
std::int32_t field_int(int p, int f) {
    const profile* prof = profileAt(p);
    const ProfileField* field = fieldAt(f);
    return prof && field && field->type == FieldType::Int ? prof->*field->integer : 0;
}

int rule_count(int p) {
    const profile* prof = profileAt(p);
    return prof ? prof->nrules : 0;
}
const char* rule_app(int p, int r) {
    const app_rule* rule = ruleAt(p, r);
    return rule ? rule->bundle : nullptr;
}
int rule_slot_count() { return kRuleSlotCount; }
const char* rule_slot_key(int slot) {
    return slot >= 0 && slot < kRuleSlotCount ? engine::rule_slot_key[slot] : nullptr;
}
const char* rule_slot_action(int p, int r, int slot) {
    const app_rule* rule = ruleAt(p, r);
    // An absent rule, an out-of-range slot and an empty slot all give nullptr alike.
    Action a = rule && slot >= 0 && slot < kRuleSlotCount ? rule->slot[slot] : nullptr;
    return a ? a->text : nullptr;
}

}  // namespace padlark::engine::readout
