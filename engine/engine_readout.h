// A read-only look at what the engine has loaded, for the tools: the profiles and per-app rules
// as the configuration file set them, and the two steps a tool may drive by hand (reading a
// configuration from a stream, scanning for devices). Nothing here changes a profile or a rule;
// the engine's own records stay private to it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace padlark::engine::readout {

// Reads a configuration from an open stream (once, to its end), as starting the engine reads
// the file.
void load_config_from(std::FILE* stream);
// Reads the configuration file at `path`, as a reload does.
void load_config(const char* path);
// Looks for remotes now, as the engine does when one is attached.
void scan_devices();

bool hide_pointer_while_scrolling();
// The file the engine was started with ("" before a start).
const char* config_path();
bool debug_enabled();
bool enabled();

// Tests only: gives the engine a fresh state (the platform stays installed, the callback slots
// are emptied), as if the process had just begun.
void reset_for_tests();

// The profiles, one per remote model, in load order.
int profile_count();
std::int32_t profile_product_id(int profile);

// The profile's fields, in record order: each is an action string (null when absent), a real
// number or an integer.
enum class FieldKind { Action, Real, Int };
int field_count();
const char* field_key(int field);
FieldKind field_kind(int field);
const char* field_action(int profile, int field);
double field_real(int profile, int field);
std::int32_t field_int(int profile, int field);

// The profile's per-app rules, in load order, and their slots (an action string, or null where
// the rule keeps the profile's own).
int rule_count(int profile);
const char* rule_app(int profile, int rule);
int rule_slot_count();
const char* rule_slot_key(int slot);
const char* rule_slot_action(int profile, int rule, int slot);

}  // namespace padlark::engine::readout
