#include "settings/config_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/utf8.h"
#include "settings/remote_models.h"
#include "settings/rule_id.h"

namespace padlark::settings {

namespace {

constexpr int kKeysBeforeHeader = 788;

// Decodes the UTF-8 character at text[i]; returns its length, or 0 when the bytes there are not
// a valid sequence.
int decodeAt(std::string_view text, std::size_t i, char32_t* out) {
    std::size_t end = i;
    const std::uint32_t c = platform::next_code_point(text, &end);
    if (c == platform::kBadCodePoint) return 0;
    *out = c;
    return static_cast<int>(end - i);
}

// Tab and the Unicode space separators (general category Zs).
bool isHorizontalSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimSpaces(std::string_view s) {
    char32_t c;
    while (!s.empty()) {
        int n = decodeAt(s, 0, &c);
        if (n == 0 || !isHorizontalSpace(c)) break;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    while (!s.empty()) {
        // Step back to the start of the last character (at most three continuation bytes).
        std::size_t start = s.size() - 1;
        for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) >> 6) == 0x2; ++k)
            --start;
        int n = decodeAt(s, start, &c);
        if (n == 0 || start + static_cast<std::size_t>(n) != s.size() || !isHorizontalSpace(c)) break;
        s.remove_suffix(static_cast<std::size_t>(n));
    }
    return s;
}

// A comment starts at the first "#" that begins the line or follows a space or tab.
std::string_view cutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// The run of decimal digits right after "[", or nothing when there is none. A number too large
// for an id reads as the largest one, as the engine reads it, so its keys stay in a section of
// their own instead of landing in another remote's.
bool sectionId(std::string_view header, int* id) {
    std::size_t end = 1;
    std::int64_t value = 0;
    for (; end < header.size() && header[end] >= '0' && header[end] <= '9'; ++end) {
        value = value * 10 + (header[end] - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    if (end == 1) return false;
    *id = static_cast<int>(value);
    return true;
}

class AppReader {
public:
    void line(std::string_view raw) {
        std::string_view t = trimSpaces(cutComment(raw));
        if (t.empty()) return;
        if (t.front() == '[') {
            header(t);
            return;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) return;
        std::string key(trimSpaces(t.substr(0, eq)));
        std::string value(trimSpaces(t.substr(eq + 1)));
        if (key == "center_radius") key = "center_size";
        if (rule_) {
            if (isAppSectionKey(key)) rule_->overrides[key] = std::move(value);
            return;
        }
        result_.profiles[section_][key] = std::move(value);
    }

    ParsedConfig take() { return std::move(result_); }

private:
    void header(std::string_view t) {
        rule_ = nullptr;
        int id = 0;
        if (!sectionId(t, &id)) {
            section_ = kKeysBeforeHeader;
            return;
        }
        std::size_t app = t.find("app=");
        if (app != std::string_view::npos) {
            std::string_view rest = t.substr(app + 4);
            std::string_view bundle = rest.substr(0, rest.find_first_of("] "));
            std::vector<AppRule>& list = result_.rules[id];
            list.push_back(AppRule{newRuleId(), std::string(bundle), {}});
            rule_ = &list.back();
            return;
        }
        section_ = id;
        result_.profiles[id];  // a section without keys still counts as present
    }

    ParsedConfig result_;
    int section_ = kKeysBeforeHeader;
    AppRule* rule_ = nullptr;  // stays valid: its list only grows when a new header replaces it
};

// Values and bundles are written one per line; a line break inside one would start a new line
// of the file that the readers take for a header or key of its own.
void appendSingleLine(std::string& out, std::string_view text) {
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

ParsedConfig parseConfig(std::string_view text) {
    AppReader reader;
    // Editors that save UTF-8 with a byte order mark put it in front of the first header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (true) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A file saved with CRLF line ends reads like one with LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        reader.line(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return reader.take();
}

std::string configText(const std::map<int, Profile>& profiles,
                       const std::map<int, std::vector<AppRule>>& rules) {
    std::string out;
    out.reserve(4096);
    out += "# Padlark settings - written by the Padlark app. Change these in the app's Settings window.\n";
    for (int id : knownRemotes) {
        auto profile = profiles.find(id);
        if (profile == profiles.end()) continue;
        const std::string sid = std::to_string(id);
        out += "\n[" + sid + "]   # " + remoteName(id) + "\n";
        for (std::string_view key : settingKeys) {
            out += key;
            out += " = ";
            auto v = profile->second.find(std::string(key));
            if (v != profile->second.end()) appendSingleLine(out, v->second);
            out += '\n';
        }
        for (const auto& [key, value] : fixedKeys) {
            out += key;
            out += " = ";
            out += value;
            out += '\n';
        }
        auto list = rules.find(id);
        if (list == rules.end()) continue;
        for (const AppRule& rule : list->second) {
            if (rule.bundle.empty()) continue;
            out += "\n[" + sid + " app=";
            appendSingleLine(out, rule.bundle);
            out += "]\n";
            for (std::string_view key : appSectionKeys) {
                auto v = rule.overrides.find(std::string(key));
                if (v == rule.overrides.end()) continue;
                out += key;
                out += " = ";
                appendSingleLine(out, v->second);
                out += '\n';
            }
        }
    }
    return out;
}

std::string fmt(double x) {
    if (std::round(x) == x && std::fabs(x) < 1e9) return std::to_string(static_cast<std::int64_t>(x));
    // Fixed notation of a double needs at most 309 integer digits, the point and three decimals.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
    if (ec != std::errc()) return "0";
    std::string_view s(buffer, static_cast<std::size_t>(end - buffer));
    if (s.find('.') != std::string_view::npos) {
        while (s.back() == '0') s.remove_suffix(1);
        if (s.back() == '.') s.remove_suffix(1);
    }
    return std::string(s);
}

}  // namespace padlark::settings
