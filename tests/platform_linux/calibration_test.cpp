// Calibration: ranges measured from strokes along the edges, refusals when the pad was not
// stroked, and the user's table rewritten with only that row changed.
#include "platform/linux/calibration.h"

#include <gtest/gtest.h>

namespace padlark::platform::linux_os {
namespace {

// The starting row for product 614 with the counted layout; its raw_x is 230:2480, as the change
// list in ChangesAreListedKeyByKey shows.
RemoteModel first_generation() {
    RemoteModel m;
    m.product = 614;
    m.section = "Mine";
    m.name = "Siri Remote (1st generation)";
    m.layout = TouchLayout::Counted;
    return m;
}

// Builds a 14-byte touch report. Byte 7 holds x's low 8 bits, and byte 8 holds its high bits with
// flags ORed over them. Byte 9 holds y as a signed byte, and byte 12 holds the pressure. So x 2500
// (0x9C4) gives bytes C4 and 09, and y -60 gives C4.
std::vector<std::uint8_t> touch(int x, int y, int pressure, std::uint8_t flags = 0) {
    return {0x01, 1, 0, 0x32, 0, 0, 0, static_cast<std::uint8_t>(x & 0xFF),
            static_cast<std::uint8_t>(((x >> 8) & 0x0F) | flags), static_cast<std::uint8_t>(static_cast<std::int8_t>(y)),
            0, 0, static_cast<std::uint8_t>(pressure), 0};
}

// Strokes around the edges of a pad spanning x lo..hi, y bottom..top.
void stroke(Calibration& c, int lo, int hi, int bottom, int top, int steps, std::uint8_t flags = 0) {
    // Each of the steps+1 positions gives four reports: along the bottom with pressure 28, along
    // the top with 32, and up both sides with 30. Their mean of 30 is the resting pressure the
    // tests expect. 20 steps make 84 reports and 3 steps make 16.
    for (int i = 0; i <= steps; ++i) {
        // Integer steps from lo to hi and from bottom to top; at i == steps the edge values are
        // reached exactly.
        const int x = lo + (hi - lo) * i / steps, y = bottom + (top - bottom) * i / steps;
        for (const auto& r : {touch(x, bottom, 28, flags), touch(x, top, 32, flags), touch(lo, y, 30, flags),
                              touch(hi, y, 30, flags)})
            c.feed(r.data(), r.size());
    }
}

TEST(Calibration, MeasuresTheStrokedRanges) {
    struct Case {
        const char* name;
        int lo, hi, bottom, top;
        std::uint8_t flags;
        std::uint8_t mask;
    } cases[] = {
        {"within three high bits", 260, 2040, -60, 30, 0, 0x07},
        {"x needs a fourth high bit", 240, 2500, -70, 40, 0, 0x0F},
        {"a flag bit above x is not x", 250, 2000, -50, 35, 0x80, 0x07},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RemoteModel three_bits = first_generation();  // so that a wider x must grow the mask
        // With a 0x07 mask, x can only reach 0x7FF (2047), so the 2500 case must widen the mask to
        // 0x0F.
        three_bits.x_high_mask = 0x07;
        three_bits.raw_x = {230, 2047};
        Calibration c(three_bits);
        // A three-byte report fed first; the expected results match the strokes alone, so it
        // changes none of the measured values.
        const std::uint8_t junk[] = {0x01, 0, 0x08};
        c.feed(junk, sizeof junk);
        // In the third case flags puts 0x80 above x's nibble in byte 8, and the expected mask
        // still stays 0x07.
        stroke(c, k.lo, k.hi, k.bottom, k.top, 20, k.flags);
        RemoteModel out;
        std::string error;
        ASSERT_TRUE(c.result(&out, &error)) << error;
        EXPECT_EQ(out.raw_x.minimum, k.lo);
        EXPECT_EQ(out.raw_x.maximum, k.hi);
        EXPECT_EQ(out.raw_y.minimum, k.bottom);
        EXPECT_EQ(out.raw_y.maximum, k.top);
        EXPECT_EQ(out.x_high_mask, k.mask);
        EXPECT_EQ(out.resting_pressure, 30);
        EXPECT_EQ(out.name, "Siri Remote (1st generation)");
    }
}

// One pad is stroked with only 3 steps, giving 16 reports. The other covers only 200 by 20 raw
// units.
TEST(Calibration, RefusesWhenThePadWasNotStroked) {
    Calibration few(first_generation());
    stroke(few, 300, 2000, -60, 30, 3);
    Calibration narrow(first_generation());
    stroke(narrow, 1000, 1200, -10, 10, 20);
    RemoteModel out;
    std::string error;
    EXPECT_FALSE(few.result(&out, &error));
    EXPECT_NE(error.find("only 16 touch reports"), std::string::npos) << error;
    EXPECT_FALSE(narrow.result(&out, &error));
    EXPECT_NE(error.find("too little of the pad"), std::string::npos) << error;
}

// The row with the model's product replaces the [Old] section in place. The text before it and the
// unparsable [Broken] section stay word for word, and the old AttrRawX value is gone. Parsing the
// result gives two rows, with the new one second.
TEST(Calibration, TheUsersTableKeepsEverythingButTheRow) {
    RemoteModel row = first_generation();
    row.raw_x = {251, 2391};
    const std::string before =
        "# my remotes\n[Other]\nMatchProduct=788\nModelName=Round\n\n[Old]\nMatchProduct=614\nAttrRawX=1:2\n\n"
        "[Broken]\nMatchProduct=x\n";
    const std::string after = replace_row(before, row);
    EXPECT_EQ(after.substr(0, 45), "# my remotes\n[Other]\nMatchProduct=788\nModelNa");
    EXPECT_NE(after.find("[Broken]\nMatchProduct=x\n"), std::string::npos);
    EXPECT_EQ(after.find("AttrRawX=1:2"), std::string::npos);
    std::vector<TableMessage> messages;
    const auto rows = RemoteTable::parse(after, "t", &messages);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].product, 614);
    EXPECT_EQ(rows[1].raw_x.maximum, 2391);

    // A table without a matching row gains one. An empty table becomes exactly the formatted row.
    const std::string added = replace_row("[Other]\nMatchProduct=788", row);
    EXPECT_EQ(RemoteTable::parse(added, "t", nullptr).size(), 2u);
    EXPECT_EQ(replace_row("", row), format_row(row));
}

// Each key that differs is listed as "Key: old -> new"; two equal rows give no entries.
TEST(Calibration, ChangesAreListedKeyByKey) {
    RemoteModel a = first_generation(), b = a;
    b.raw_x = {251, 2391};
    b.resting_pressure = 41;
    EXPECT_EQ(row_changes(a, b),
              (std::vector<std::string>{"AttrRawX: 230:2480 -> 251:2391", "AttrRestingPressure: 30 -> 41"}));
    EXPECT_TRUE(row_changes(a, a).empty());
}

}  // namespace
}  // namespace padlark::platform::linux_os
