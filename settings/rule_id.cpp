/*
 * Builds rule ids from 128 bits drawn from one process-wide 64-bit Mersenne Twister, seeded once
 * from four random_device values. It forces the version and variant bits, then writes the bits as
 * 8-4-4-4-12 upper-case hex.
 */
#include "settings/rule_id.h"

#include <cstdint>
#include <random>

namespace padlark::settings {

std::string newRuleId() {
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t hi = engine();
    std::uint64_t lo = engine();
    hi = (hi & ~std::uint64_t{0xF000}) | 0x4000;                         // version 4
    // The top two bits become binary 10, so the fourth group always starts with 8, 9, A or B.
    lo = (lo & ~(std::uint64_t{0xC} << 60)) | (std::uint64_t{0x8} << 60);  // RFC 4122 variant

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    auto put = [&](std::uint64_t bits, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) out += kHex[(bits >> (4 * i)) & 0xF];
    };
    put(hi >> 32, 8);
    out += '-';
    put(hi >> 16, 4);
    out += '-';
    put(hi, 4);
    out += '-';
    put(lo >> 48, 4);
    out += '-';
    put(lo, 12);
    return out;
}

}  // namespace padlark::settings
