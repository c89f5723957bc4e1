#include "platform/utf8.h"

namespace padlark::platform {

std::uint32_t next_code_point(const char* text, std::size_t length, std::size_t* pos) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = *pos;
    const unsigned char lead = s[i];
    int extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        *pos = i + 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        *pos = i + 1;
        return kBadCodePoint;
    }
    if (length - i <= static_cast<std::size_t>(extra)) {  // cut off before its last byte
        *pos = i + 1;
        return kBadCodePoint;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = s[i + static_cast<std::size_t>(k)];
        if ((c & 0xC0) != 0x80) {
            *pos = i + 1;
            return kBadCodePoint;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *pos = i + 1;
        return kBadCodePoint;
    }
    *pos = i + 1 + static_cast<std::size_t>(extra);
    return cp;
}

std::size_t encode_code_point(std::uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace padlark::platform
