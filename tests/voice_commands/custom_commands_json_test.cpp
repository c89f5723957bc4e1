/*
 * Checks the JSON form of the custom-command list. decodeCustomCommands yields nullopt for the
 * whole list when any part is wrong, and accepts keys in any order; output of encodeCustomCommands
 * decodes back to the same commands. The encoder yields nullopt for input it will not write, and
 * newCommandId gives distinct ids that pass isUuidText.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/voice_commands/print_custom_command.h"
#include "voice_commands/custom_commands_json.h"

namespace padlark::voice_commands {
namespace {

constexpr const char* idA = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr const char* idB = "123e4567-e89b-12d3-a456-426614174000";

struct Rejected {
    const char* why;
    const char* json;
};
// Names each case by its reason, so test names stay the same from run to run.
void PrintTo(const Rejected& r, std::ostream* os) { *os << r.why; }

class DecodeRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(DecodeRejects, WholeList) {
    EXPECT_EQ(decodeCustomCommands(QByteArray(GetParam().json)), std::nullopt) << GetParam().why;
}

// One bad row rejects the whole list, as the missing-action case shows after a valid first row;
// ids must be bare hyphenated UUID text, and text after the closing bracket fails.
INSTANTIATE_TEST_SUITE_P(
    Bad, DecodeRejects,
    ::testing::Values(
        Rejected{"not JSON", "voice"}, Rejected{"empty", ""}, Rejected{"truncated", R"([{"id":")"},
        Rejected{"object, not array", R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","phrase":"a","action":"b"})"},
        Rejected{"element not an object", R"([1])"},
        Rejected{"missing action",
                 R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","phrase":"a","action":"b"},)"
                 R"({"id":"123e4567-e89b-12d3-a456-426614174000","phrase":"c"}])"},
        Rejected{"missing id", R"([{"phrase":"a","action":"b"}])"},
        Rejected{"missing phrase", R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","action":"b"}])"},
        Rejected{"phrase not a string", R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","phrase":3,"action":"b"}])"},
        Rejected{"action null", R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","phrase":"a","action":null}])"},
        Rejected{"id not a UUID", R"([{"id":"not-a-uuid","phrase":"a","action":"b"}])"},
        Rejected{"id with braces", R"([{"id":"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}","phrase":"a","action":"b"}])"},
        Rejected{"id without hyphens", R"([{"id":"6ba7b8109dad11d180b400c04fd430c8","phrase":"a","action":"b"}])"},
        Rejected{"trailing garbage", R"([] x)"}));

// Extra keys are ignored, empty phrase and action are kept, the upper-case id comes back as idA,
// and an empty array decodes to an empty list, not nullopt.
TEST(DecodeCustomCommands, AcceptsAnyKeyOrderAndExtraKeys) {
    const QByteArray json = R"([{"action":"key:103","phrase":"Show Desktop!","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},)"
                            R"({"id":"123e4567-e89b-12d3-a456-426614174000","extra":1,"phrase":"","action":""}])";
    const std::optional<std::vector<CustomCommand>> decoded = decodeCustomCommands(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<CustomCommand>{{idA, "Show Desktop!", "key:103"}, {idB, "", ""}}));
    EXPECT_EQ(decodeCustomCommands("[]"), std::vector<CustomCommand>{});
}

// Quotes, backslash, slash, newline and non-ASCII bytes all survive the round trip unchanged.
TEST(EncodeCustomCommands, RoundTripsEverythingTheUserTyped) {
    const std::vector<CustomCommand> commands{
        {idA, "Show “Desktop” \\ / \n", "shell:echo \"a\" > /tmp/x"},
        {idB, "\xEF\xBB\xBFzwischen caf\xC3\xA9\xEF\xBB\xBF", ""},
    };
    const std::optional<QByteArray> encoded = encodeCustomCommands(commands);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(decodeCustomCommands(*encoded), commands);
}

// Certain bytes in the phrase or in the action, or an id that is not UUID text, each make the
// whole encode yield nullopt.
TEST(EncodeCustomCommands, RefusesWhatWouldNotReadBack) {
    EXPECT_EQ(encodeCustomCommands({{idA, "caf\xff", "key:1"}}), std::nullopt);
    EXPECT_EQ(encodeCustomCommands({{idA, "ok", "key:\xc0\x80"}}), std::nullopt);
    EXPECT_EQ(encodeCustomCommands({{"custom-1", "ok", "key:1"}}), std::nullopt);
}

// Two calls give different ids, each accepted by isUuidText.
TEST(NewCommandId, IsAFreshUuid) {
    const std::string a = newCommandId();
    EXPECT_TRUE(isUuidText(a)) << a;
    EXPECT_NE(a, newCommandId());
}

}  // namespace
}  // namespace padlark::voice_commands
