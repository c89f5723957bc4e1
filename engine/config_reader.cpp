// The engine's configuration reader. The file may be hand-edited, so it accepts any bytes:
// over-long lines are read in pieces, numbers are read as decimal prefixes that saturate
// instead of overflowing, and the fixed profile and rule tables are never overrun.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/engine_state.h"

namespace padlark::engine {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal integer prefix: leading whitespace, an optional sign, digits. "1.5" is 1, a word is 0.
// Values beyond the int32 range are clamped rather than wrapped.
std::int32_t parse_int(const char* s) {
    while (is_space(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::int64_t{INT32_MAX} + 1;
    for (; is_digit(*s); ++s) {
        magnitude = magnitude * 10 + (*s - '0');
        if (magnitude > kLimit) magnitude = kLimit;  // saturate: more digits cannot matter
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// strtod without its locale and without the forms a decimal number does not have (hex,
// "inf", "nan"). The application may run under a locale whose decimal point is ",".
locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Decimal floating-point prefix: leading whitespace, sign, digits, fraction, exponent. No valid
// prefix reads as 0; overflow gives +-HUGE_VAL like strtod.
double parse_real(const char* s) {
    while (is_space(*s)) ++s;
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    const char* mantissa = p;
    int digits = 0;
    for (; is_digit(*p); ++p) ++digits;
    if (*p == '.')
        for (++p; is_digit(*p); ++p) ++digits;
    if (digits == 0) return 0;
    // "0x.." is hex to strtod but only "0" as a decimal prefix.
    if (mantissa[0] == '0' && (mantissa[1] == 'x' || mantissa[1] == 'X')) return 0;
    locale_t loc = c_locale();
    if (loc == static_cast<locale_t>(nullptr)) return std::strtod(s, nullptr);
    return strtod_l(s, nullptr, loc);
}

// Keys that name the same field as another key of the table.
struct Alias {
    const char* alias;
    const char* key;
};
constexpr Alias kAliases[] = {
    {"center_size", "center_radius"},
    {"center_radius", "center_size"},
    {"clockwise_down", "clockwise_scrolls_down"},
    {"clockwise_scrolls_down", "clockwise_down"},
};

constexpr const char* kHideWhileScrolling = "hide_pointer_while_scrolling";

const ProfileField* find_field(const char* key) {
    for (int i = 0; i < profile_field_count; ++i)
        if (std::strcmp(profile_fields[i].key, key) == 0) return &profile_fields[i];
    return nullptr;
}

const ProfileField* field_for_key(const char* key) {
    if (const ProfileField* f = find_field(key)) return f;
    for (const Alias& a : kAliases)
        if (std::strcmp(a.alias, key) == 0)
            if (const ProfileField* f = find_field(a.key)) return f;
    return nullptr;
}

int rule_slot_for_key(const char* key) {
    for (int i = 0; i < kRuleSlotCount; ++i)
        if (std::strcmp(rule_slot_key[i], key) == 0) return i;
    return -1;
}

Action copy_action(const char* value) { return intern(value, std::strlen(value)); }

void apply_field(profile& p, const ProfileField& f, const char* value) {
    switch (f.type) {
    case FieldType::Action: *field_action(p, f) = copy_action(value); break;
    case FieldType::Real: p.*f.real = parse_real(value); break;
    case FieldType::Int: p.*f.integer = parse_int(value); break;
    }
}

// One pass over the file. `seen` marks the profiles whose plain header has been read in this
// pass: the first such header drops the rules of the previous reading.
class Reader {
public:
    void line(char* text) {
        char* hash = std::strchr(text, '#');
        if (hash && (hash == text || is_space(hash[-1]))) *hash = '\0';
        char* t = trim(text);
        if (*t == '\0') return;
        if (*t == '[') {
            header(t);
            return;
        }
        if (!header_read_) current_ = profile_for(788, 1);
        if (!current_ || ignoring_) return;
        char* eq = std::strchr(t, '=');
        if (!eq) return;
        *eq = '\0';
        const char* key = trim(t);
        const char* value = trim(eq + 1);
        if (rule_) {
            int slot = rule_slot_for_key(key);
            if (slot >= 0) rule_->slot[slot] = copy_action(value);
            return;
        }
        if (std::strcmp(key, kHideWhileScrolling) == 0) {
            g.hideWhileScrolling = parse_int(value);
            return;
        }
        if (const ProfileField* f = field_for_key(key)) {
            apply_field(*current_, *f, value);
            return;
        }
        log_err("config: unknown key '%s'\n", key);
    }

private:
    void header(const char* t) {
        header_read_ = true;
        rule_ = nullptr;
        ignoring_ = false;
        current_ = profile_for(parse_int(t + 1), 1);
        if (!current_) {
            ignoring_ = true;  // the table already holds eight other profiles
            return;
        }
        if (const char* app = std::strstr(t, "app=")) {
            if (current_->nrules >= kMaxRules) {
                ignoring_ = true;
                return;
            }
            app_rule& r = current_->rules[current_->nrules++];
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            const char* b = app + 4;
            std::size_t n = std::strcspn(b, "] \t");
            if (n > sizeof r.bundle - 1) n = sizeof r.bundle - 1;
            std::memcpy(r.bundle, b, n);
            r.bundle[n] = '\0';
            rule_ = &r;
            return;
        }
        auto slot = static_cast<std::size_t>(current_ - g.prof);
        if (!seen_[slot]) {
            seen_[slot] = true;
            current_->nrules = 0;
        }
    }

    profile* current_ = nullptr;
    app_rule* rule_ = nullptr;
    bool header_read_ = false;
    bool ignoring_ = false;  // key lines up to the next header change nothing
    bool seen_[kMaxProfiles] = {};
};

}  // namespace

char* trim(char* line) {
    std::size_t n = std::strlen(line);
    while (n > 0 && is_space(line[n - 1])) line[--n] = '\0';
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

void load_config(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        log_err("no config at %s\n", path);
        return;
    }
    load_config_from(f);
    std::fclose(f);
}

void load_config_from(std::FILE* f) {
    Reader reader;
    // A line longer than the buffer arrives in pieces; each piece is read as a line of its own.
    char buffer[2048];
    bool first = true;
    while (std::fgets(buffer, sizeof buffer, f)) {
        char* text = buffer;
        // Editors that save UTF-8 with a byte order mark put it in front of the first header.
        if (first && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        first = false;
        reader.line(text);
    }
}

}  // namespace padlark::engine
