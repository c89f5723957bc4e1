#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using padlark::platform::encode_code_point;
using padlark::platform::kBadCodePoint;
using padlark::platform::kMaxUtf8Bytes;
using padlark::platform::next_code_point;

// Each length's first and last code point writes as these bytes and reads back from them.
TEST(Utf8, EveryLengthWritesAndReadsBackAtItsEdges) {
    const struct {
        std::uint32_t cp;
        std::string bytes;
    } cases[] = {
        {0x00, std::string(1, '\0')},        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},                   {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},              {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        const std::string& expected = c.bytes;
        char out[kMaxUtf8Bytes];
        const std::size_t n = encode_code_point(c.cp, out);
        EXPECT_EQ(std::string(out, n), expected);
        std::size_t pos = 0;
        EXPECT_EQ(next_code_point(expected, &pos), c.cp);
        EXPECT_EQ(pos, expected.size());
    }
}

TEST(Utf8, JustPastTheEdgesIsMalformed) {
    const char* cases[] = {
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE0\x9F\xBF",      // U+07FF in three bytes
        "\xF0\x8F\xBF\xBF",  // U+FFFF in four bytes
        "\xED\xBF\xBF",      // the last surrogate
        "\xF8\x88\x80\x80\x80",  // a five-byte lead
        "\x80",              // a continuation byte alone
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::size_t pos = 0;
        EXPECT_EQ(next_code_point(std::string_view(text), &pos), kBadCodePoint);
        EXPECT_EQ(pos, 1u);
    }
}

}  // namespace
