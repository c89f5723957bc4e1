/*
 * Renders the two views padlark-config prints as "[pid]" blocks of "key = value" lines.
 * engineTables walks the engine's readout accessors by index: the engine-wide switch, then per
 * profile every field, then per rule only the slots that hold an action. appTables merges the
 * product ids of the parsed profiles and rules into one sorted set, and for each id prints the
 * profile block before that id's rule blocks. The engine view reads whatever state the last
 * load_config_from call left behind.
 */
#include "tools/padlark-config/tables.h"

#include <cstring>
#include <set>

#include "engine/engine_readout.h"

namespace padlark::config_tool {

namespace {

namespace engine = padlark::engine::readout;

// Int fields that hold a count rather than a switch.
bool isCount(const char* key) { return std::strcmp(key, "scroll_lines") == 0; }

void line(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

// A null action pointer means the profile has no action in that field.
std::string actionText(const char* a) { return a ? std::string(a) : std::string("(absent)"); }

// Int fields other than counts are switches and print as "0" or "1": a stored 3 prints "1", but
// scroll_lines 3 prints "3".
std::string fieldText(int p, int f) {
    switch (engine::field_kind(f)) {
    case engine::FieldKind::Action: return actionText(engine::field_action(p, f));
    case engine::FieldKind::Real: return settings::fmt(engine::field_real(p, f));
    case engine::FieldKind::Int: {
        const std::int32_t v = engine::field_int(p, f);
        return isCount(engine::field_key(f)) ? std::to_string(v) : std::string(v ? "1" : "0");
    }
    }
    // Reached only if field_kind returns a kind outside the three cases; the field then prints an
    // empty value.
    return {};
}

}  // namespace

std::string engineTables() {
    std::string out;
    // The engine-wide switch comes first, before any header, because it belongs to no profile.
    line(out, "hide_pointer_while_scrolling", engine::hide_pointer_while_scrolling() ? "1" : "0");
    for (int i = 0; i < engine::profile_count(); ++i) {
        const std::string pid = std::to_string(engine::profile_product_id(i));
        out += "\n[" + pid + "]\n";
        // Every field is printed, absent actions included, so profiles can be compared line by
        // line.
        for (int k = 0; k < engine::field_count(); ++k) line(out, engine::field_key(k), fieldText(i, k));
        for (int r = 0; r < engine::rule_count(i); ++r) {
            out += "\n[" + pid + " app=" + engine::rule_app(i, r) + "]\n";
            // Only slots with a non-null action are printed, so a rule block shows just what it
            // overrides.
            for (int s = 0; s < engine::rule_slot_count(); ++s)
                if (const char* action = engine::rule_slot_action(i, r, s)) line(out, engine::rule_slot_key(s), action);
        }
    }
    return out;
}

std::string appTables(const settings::ParsedConfig& parsed) {
    // The set sorts ids ascending and also takes ids that have rules but no profile; those get
    // only rule blocks.
    std::set<int> ids;
    for (const auto& entry : parsed.profiles) ids.insert(entry.first);
    for (const auto& entry : parsed.rules) ids.insert(entry.first);

    std::string out;
    for (int id : ids) {
        const std::string sid = std::to_string(id);
        if (auto p = parsed.profiles.find(id); p != parsed.profiles.end()) {
            // A blank line separates blocks but never precedes the first.
            if (!out.empty()) out += '\n';
            out += "[" + sid + "]\n";
            for (const auto& [key, value] : p->second) line(out, key, value);
        }
        if (auto list = parsed.rules.find(id); list != parsed.rules.end()) {
            for (const settings::AppRule& rule : list->second) {
                if (!out.empty()) out += '\n';
                out += "[" + sid + " app=" + rule.bundle + "]\n";
                for (const auto& [key, value] : rule.overrides) line(out, key, value);
            }
        }
    }
    return out;
}

}  // namespace padlark::config_tool
