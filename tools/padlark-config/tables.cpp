#include "tools/padlark-config/tables.h"

#include <cstring>
#include <set>

#include "engine/engine_state.h"

namespace padlark::config_tool {

namespace {

using namespace padlark::engine;

// Int fields that hold a count rather than a switch.
bool isCount(const ProfileField& f) { return std::strcmp(f.key, "scroll_lines") == 0; }

void line(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

std::string actionText(Action a) { return a ? std::string(a) : std::string("(absent)"); }

std::string fieldText(profile& p, const ProfileField& f) {
    switch (f.type) {
    case FieldType::Action: return actionText(*field_action(p, f));
    case FieldType::Real: return settings::fmt(p.*f.real);
    case FieldType::Int: {
        std::int32_t v = p.*f.integer;
        return isCount(f) ? std::to_string(v) : std::string(v ? "1" : "0");
    }
    }
    return {};
}

}  // namespace

std::string engineTables() {
    std::string out;
    line(out, "hide_pointer_while_scrolling", g.hideWhileScrolling ? "1" : "0");
    for (int i = 0; i < g.nprof; ++i) {
        profile& p = g.prof[i];
        out += "\n[" + std::to_string(p.pid) + "]\n";
        for (int k = 0; k < profile_field_count; ++k) line(out, profile_fields[k].key, fieldText(p, profile_fields[k]));
        for (int r = 0; r < p.nrules; ++r) {
            const app_rule& rule = p.rules[r];
            out += "\n[" + std::to_string(p.pid) + " app=" + rule.bundle + "]\n";
            for (int s = 0; s < kRuleSlotCount; ++s)
                if (rule.slot[s]) line(out, rule_slot_key[s], rule.slot[s]);
        }
    }
    return out;
}

std::string appTables(const settings::ParsedConfig& parsed) {
    std::set<int> ids;
    for (const auto& entry : parsed.profiles) ids.insert(entry.first);
    for (const auto& entry : parsed.rules) ids.insert(entry.first);

    std::string out;
    for (int id : ids) {
        const std::string sid = std::to_string(id);
        if (auto p = parsed.profiles.find(id); p != parsed.profiles.end()) {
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
