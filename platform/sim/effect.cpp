/*
 * Formats one recorded Effect as a single text line: the virtual time first, then fields chosen by
 * the effect's kind. SimPlatform::lines turns its recorded effects into these lines.
 */
#include "platform/sim/effect.h"

#include <cstdio>

namespace padlark::platform::sim {

namespace {

const char* button_name(MouseButton b) {
    switch (b) {
        case MouseButton::Left: return "left";
        case MouseButton::Right: return "right";
        case MouseButton::Middle: return "middle";
    }
    // Reached only for a value outside the three named buttons.
    return "?";
}

// Whole points print without a fraction; anything else keeps two decimals.
std::string coord(double v) {
    // A value is treated as whole when casting it to long long and back leaves it unchanged. So
    // 190.0 prints "190" and 12.5 prints "12.50".
    char buf[48];
    if (v == static_cast<double>(static_cast<long long>(v)))
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string point(Point p) { return coord(p.x) + "," + coord(p.y); }

}  // namespace

std::string describe(const Effect& e) {
    char head[32];
    // The time heads every line, for example "190 ".
    std::snprintf(head, sizeof head, "%s ", coord(e.t).c_str());
    std::string out = head;
    char buf[400];
    switch (e.kind) {
        case EffectKind::Key:
            std::snprintf(buf, sizeof buf, "key %s %d flags=0x%llx", e.down ? "down" : "up", e.code,
                          static_cast<unsigned long long>(e.flags));
            out += buf;
            break;
        case EffectKind::MouseButton:
            out += std::string("mouse ") + (e.down ? "down " : "up ") + button_name(e.button) + " " +
                   point(e.at) + " clicks=" + std::to_string(e.clicks);
            // Mouse buttons show flags only when they are nonzero, while key lines always show
            // them.
            if (e.flags) {
                std::snprintf(buf, sizeof buf, " flags=0x%llx", static_cast<unsigned long long>(e.flags));
                out += buf;
            }
            break;
        case EffectKind::MouseMove:
            out += std::string("mouse ") + (e.dragging ? "drag " : "move ") + point(e.at);
            break;
        case EffectKind::Warp: out += "warp " + point(e.at); break;
        case EffectKind::Scroll: out += "scroll " + std::to_string(e.code); break;
        case EffectKind::Media:
            out += std::string("media ") + (e.down ? "down " : "up ") + std::to_string(e.code);
            break;
        case EffectKind::CursorHide: out += "cursor hide"; break;
        case EffectKind::CursorShow: out += "cursor show"; break;
        case EffectKind::Shell: out += std::string("shell ") + e.text; break;
        case EffectKind::TypeText: out += std::string("type ") + e.text; break;
        case EffectKind::Feature:
            // Feature effects reuse fields: code holds the report id, text holds the bytes and
            // clicks holds the status.
            std::snprintf(buf, sizeof buf, "feature %d 0x%x %s %d", e.product_id, e.code, e.text, e.clicks);
            out += buf;
            break;
    }
    return out;
}

}  // namespace padlark::platform::sim
