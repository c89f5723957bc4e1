// Report descriptors, the voice interface's feature reports, udev's text formats and UTF-8.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "platform/linux/hid_descriptor.h"
#include "platform/linux/hidraw_voice.h"
#include "platform/linux/udev_directory.h"
#include "platform/linux/utf8.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

using platform::linux_os::CollectionUsage;

// Runs the parser into a fixed array of eight and turns the result into (page, usage) pairs. The
// loop also stops at eight, so a returned count above the array's size cannot read past it.
std::vector<std::pair<unsigned, unsigned>> collections(const std::vector<std::uint8_t>& d) {
    CollectionUsage out[8];
    const int n = platform::linux_os::top_level_collections(d.data(), d.size(), out, 8);
    std::vector<std::pair<unsigned, unsigned>> got;
    for (int i = 0; i < n && i < 8; ++i) got.emplace_back(out[i].page, out[i].usage);
    return got;
}

// Each descriptor checks one rule. Only collections opened at depth zero are reported, in the
// order they appear. Reading stops at the first item that is cut short, and whatever was found
// before it is kept.
TEST(HidDescriptor, TopLevelApplicationCollections) {
    const std::vector<std::uint8_t> vendor = {0x06, 0x00, 0xFF, 0x09, 0x0B, 0xA1, 0x01, 0x85, 0xAF, 0x09, 0x01,
                                              0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xC0};
    const std::vector<std::uint8_t> consumer_then_vendor = {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,              // consumer control
        0x09, 0xE9, 0xA1, 0x02, 0xC0,                    // a nested logical collection: not top level
        0xC0,                                            //
        0x06, 0x00, 0xFF, 0x09, 0x0B, 0xA1, 0x01, 0xC0,  // vendor 0xFF00:11
    };
    const std::vector<std::uint8_t> extended_usage = {0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0};
    const std::vector<std::uint8_t> push_pop = {0x05, 0x01, 0xA4, 0x05, 0x0C, 0xB4, 0x09, 0x06, 0xA1, 0x01, 0xC0};
    const std::vector<std::uint8_t> truncated = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x06, 0x00};
    const std::vector<std::uint8_t> long_item = {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0xC0};

    EXPECT_EQ(collections(vendor), (std::vector<std::pair<unsigned, unsigned>>{{0xFF00, 0x0B}}));
    EXPECT_EQ(collections(consumer_then_vendor), (std::vector<std::pair<unsigned, unsigned>>{{0x0C, 0x01}, {0xFF00, 0x0B}}));
    // The expected pair shows that a four-byte usage carries its own page: page 0x0C, usage 1
    // comes out with no separate page item.
    EXPECT_EQ(collections(extended_usage), (std::vector<std::pair<unsigned, unsigned>>{{0x0C, 0x01}}));
    // The pop throws away the page set after the push, so usage 6 is read on the page in force
    // before the push, 0x01.
    EXPECT_EQ(collections(push_pop), (std::vector<std::pair<unsigned, unsigned>>{{0x01, 0x06}}));
    // The collection opened before the cut is still listed, and the item that runs past the end
    // stops the reading without an error.
    EXPECT_EQ(collections(truncated), (std::vector<std::pair<unsigned, unsigned>>{{0x0C, 0x01}}));
    // The long item is skipped whole, by its own size byte, so the items behind it still parse as
    // usual.
    EXPECT_EQ(collections(long_item), (std::vector<std::pair<unsigned, unsigned>>{{0x0C, 0x01}}));
    // An empty descriptor gives an empty list, not a failure.
    EXPECT_TRUE(collections({}).empty());
}

// Formats each report as "ID:BYTES", with two upper-case hex digits for the id and a trailing v
// when the report is on a vendor page, separated by single spaces. Like collections, it never
// reads past eight entries.
std::string inputs(const std::vector<std::uint8_t>& d) {
    platform::linux_os::InputReport out[8];
    const int n = platform::linux_os::input_reports(d.data(), d.size(), out, 8);
    std::string got;
    for (int i = 0; i < n && i < 8; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%s%02X:%u%s", i ? " " : "", out[i].id, out[i].bytes, out[i].vendor ? "v" : "");
        got += b;
    }
    return got;
}

// Input bits are summed per report id over every input field, then rounded up to whole bytes. Ids
// are listed in the order their first input field appears, so "05:9v 01:2v" puts 05 first. Output
// and feature items add nothing.
TEST(HidDescriptor, InputReportsByIdWithTheirSizes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        const char* inputs;  // id:bytes, v for a vendor page
    } cases[] = {
        {"vendor touch and button reports, a feature, then consumer buttons",
         {0x06, 0x00, 0xFF, 0x09, 0x0B, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x02, 0x95, 0x0B, 0x81, 0x02,  // 2: 11 bytes
          0x85, 0x03, 0x95, 0x02, 0x81, 0x02,                                                      // 3: 2 bytes
          0x85, 0xF0, 0x95, 0x01, 0xB1, 0x02, 0xC0,                                                // feature F0
          0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x10, 0x75, 0x01, 0x95, 0x0D, 0x81, 0x02,      // 13 bits
          0x95, 0x03, 0x81, 0x03, 0xC0},                                                           // + 3 padding
         "02:11v 03:2v 10:2"},
        {"fields of one id add up across collections",
         {0x06, 0x00, 0xFF, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x85, 0x04, 0x95, 0x01, 0x81, 0x02,
          0x85, 0x01, 0x75, 0x04, 0x95, 0x01, 0x81, 0x02},
         "01:3v 04:1v"},
        {"no report ids", {0x05, 0x0C, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02}, "00:3"},
        {"push and pop restore size, count and id",
         {0x06, 0x00, 0xFF, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0xA4, 0x85, 0x05, 0x95, 0x09, 0x81, 0x02, 0xB4, 0x81, 0x02},
         "05:9v 01:2v"},
        {"output and feature reports are not inputs",
         {0x85, 0x07, 0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0xB1, 0x02}, ""},
        {"a truncated item ends the reading",
         {0x06, 0x00, 0xFF, 0x85, 0x02, 0x75, 0x08, 0x95, 0x0B, 0x81, 0x02, 0x85, 0x03, 0x95}, "02:11v"},
        {"huge sizes do not wrap",
         {0x85, 0x09, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02}, "09:536870912"},
    };
    // Worked number from the first case: 13 one-bit fields plus 3 padding bits make 16 bits, so id
    // 0x10 reports 2 bytes. Padding counts toward the size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inputs(c.descriptor), c.inputs);
    }
    // A null descriptor with a nonzero length and no room for output must give 0 reports.
    EXPECT_EQ(platform::linux_os::input_reports(nullptr, 4, nullptr, 0), 0);
}

// feature_buffer always puts the report id first. Data that already starts with the id is copied
// unchanged; any other data gets the id prepended. The return is the number of bytes written, or 0
// when they do not fit in the output.
TEST(FeatureBuffer, TheReportIdLeads) {
    std::uint8_t out[8];
    const std::uint8_t unlock[] = {0xAF};
    ASSERT_EQ(platform::linux_os::feature_buffer(0xAF, unlock, 1, out, sizeof out), 1u);
    EXPECT_EQ(out[0], 0xAF);
    const std::uint8_t push_to_talk[] = {0x99, 0x01};
    ASSERT_EQ(platform::linux_os::feature_buffer(0x99, push_to_talk, 2, out, sizeof out), 2u);
    EXPECT_EQ(out[1], 0x01);
    const std::uint8_t data_only[] = {0x01, 0x02};
    // The data does not start with 0x99, so the id is prepended: two data bytes plus one id byte
    // make 3.
    ASSERT_EQ(platform::linux_os::feature_buffer(0x99, data_only, 2, out, sizeof out), 3u);
    EXPECT_EQ(out[0], 0x99);
    EXPECT_EQ(out[2], 0x02);
    // The same three bytes do not fit in a 2-byte buffer, so the result is 0.
    EXPECT_EQ(platform::linux_os::feature_buffer(0x99, data_only, 2, out, 2), 0u) << "does not fit";
}

class HidrawVoiceTest : public ::testing::Test {
protected:
    // Builds a hidraw node whose first collection is consumer control (page 0x0C, usage 1) and
    // whose second is the page and usage under test. Any lookup must therefore look past the first
    // collection.
    static NodeInfo hidraw(std::uint64_t devnum, std::int32_t vendor, std::int32_t product, unsigned page,
                           unsigned usage, const std::string& devnode) {
        NodeInfo n;
        n.kind = NodeKind::Hidraw;
        std::snprintf(n.devnode, sizeof n.devnode, "%s", devnode.c_str());
        n.devnum = devnum;
        n.vendor = vendor;
        n.product = product;
        n.collection_page[0] = 0x0C, n.collection_usage[0] = 1;
        n.collection_page[1] = page, n.collection_usage[1] = usage;
        n.collections = 2;
        return n;
    }
    FakeDirectory dir_;
    // voice_ is built on dir_, so nodes put into dir_ are what list and set_feature look up. dir_
    // is declared first so that it is constructed before voice_.
    platform::linux_os::HidrawVoice voice_{dir_};
};

// Only vendor 76 nodes with a page 0xFF00, usage 11 collection qualify. Node 11 has usage 12 and
// node 12 has another vendor, so two of the four come back, in the order they were put.
TEST_F(HidrawVoiceTest, ListsTheVoiceInterfacesOfTheVendor) {
    dir_.put(hidraw(10, 76, 788, 0xFF00, 11, "/dev/hidraw0"));
    dir_.put(hidraw(11, 76, 788, 0xFF00, 12, "/dev/hidraw1"));  // another vendor collection
    dir_.put(hidraw(12, 1133, 788, 0xFF00, 11, "/dev/hidraw2"));
    dir_.put(hidraw(13, 76, 614, 0xFF00, 11, "/dev/hidraw3"));
    platform::VoiceInterfaceInfo out[4];
    ASSERT_EQ(voice_.list(out, 4), 2);
    EXPECT_EQ(out[0].handle, 10u);
    EXPECT_EQ(out[0].product_id, 788);
    EXPECT_EQ(out[1].product_id, 614);
    // With room for one entry the result is one, not the number of matching interfaces.
    EXPECT_EQ(voice_.list(out, 1), 1);
}

// Errors come back as errno values. A handle that no listed node has gives ENODEV; otherwise the
// error comes from opening or using the node.
TEST_F(HidrawVoiceTest, FailuresComeBackAsStatuses) {
    const std::uint8_t unlock[] = {0xAF};
    EXPECT_EQ(voice_.set_feature(10, 0xAF, unlock, 1), ENODEV) << "no such interface";
    dir_.put(hidraw(20, 76, 788, 0xFF00, 11, "/nonexistent/hidraw9"));
    // The path does not exist, so opening the node fails with ENOENT.
    EXPECT_EQ(voice_.set_feature(20, 0xAF, unlock, 1), ENOENT);
    // A node that is not a hidraw device refuses the request.
    const auto file = std::filesystem::temp_directory_path() / ("padlark-hidraw-" + std::to_string(getpid()));
    std::ofstream(file) << "x";
    dir_.put(hidraw(21, 76, 788, 0xFF00, 11, file.string()));
    // A regular file opens, but it rejects the feature-report ioctl with ENOTTY.
    EXPECT_EQ(voice_.set_feature(21, 0xAF, unlock, 1), ENOTTY);
    std::filesystem::remove(file);
}

TEST(UdevText, CapabilityBitmaps) {
    // Words of 64 bits, most significant first: "3 0" has bits 64 and 65.
    EXPECT_TRUE(platform::linux_os::capability_bit("3 0", 64));
    EXPECT_TRUE(platform::linux_os::capability_bit("3 0", 65));
    EXPECT_FALSE(platform::linux_os::capability_bit("3 0", 0));
    // Bit 128 would sit in a third word that the text does not have, so it reads as clear.
    EXPECT_FALSE(platform::linux_os::capability_bit("3 0", 128));
    // A touchpad's abs bits: slot (0x2f), x/y (0x35, 0x36), tracking id (0x39).
    EXPECT_TRUE(platform::linux_os::capability_bit("2e0800000000003", 0x2f));
    EXPECT_TRUE(platform::linux_os::capability_bit("2e0800000000003", 0x35));
    EXPECT_FALSE(platform::linux_os::capability_bit("2e0800000000003", 0x34));
    // Empty text and a null pointer both read as no bits set.
    EXPECT_FALSE(platform::linux_os::capability_bit("", 0));
    EXPECT_FALSE(platform::linux_os::capability_bit(nullptr, 0));
}

TEST(UdevText, HidIds) {
    std::int32_t vendor = 0, product = 0;
    // The text is bus:vendor:product in hex. The bus field is skipped, 0x4C gives vendor 76, and
    // 0x26D is the product.
    EXPECT_TRUE(platform::linux_os::parse_hid_id("0005:0000004C:0000026D", &vendor, &product));
    EXPECT_EQ(vendor, 76);
    EXPECT_EQ(product, 0x26D);
    // Text that does not parse returns false.
    EXPECT_FALSE(platform::linux_os::parse_hid_id("garbage", &vendor, &product));
}

// Each malformed byte gives one kBadCodePoint, so every expected list is as long as its bad input:
// two for the overlong pair, three for the surrogate, two for the cut-off sequence.
TEST(Utf8, CodePointsAndTheirKeysyms) {
    const struct {
        const char* text;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"aé✓😀", {'a', 0xE9, 0x2713, 0x1F600}},
        {"\xC0\xAF", {platform::linux_os::kBadCodePoint, platform::linux_os::kBadCodePoint}},  // overlong
        {"\xED\xA0\x80", {platform::linux_os::kBadCodePoint, platform::linux_os::kBadCodePoint,
                          platform::linux_os::kBadCodePoint}},                                  // a surrogate
        {"\xE2\x9C", {platform::linux_os::kBadCodePoint, platform::linux_os::kBadCodePoint}},  // cut off
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> got;
        const std::size_t length = std::strlen(c.text);
        std::size_t pos = 0;
        while (pos < length) got.push_back(platform::linux_os::next_code_point(c.text, length, &pos));
        EXPECT_EQ(got, c.expected) << c.text;
    }
    EXPECT_EQ(platform::linux_os::keysym_for_code_point('a'), 0x61u);
    EXPECT_EQ(platform::linux_os::keysym_for_code_point(0xE9), 0xE9u);
    // Code points beyond Latin-1 map to 0x1000000 plus the code point, the X Unicode keysym form.
    // Latin-1 characters such as 'a' and 0xE9 map to themselves.
    EXPECT_EQ(platform::linux_os::keysym_for_code_point(0x2713), 0x1002713u);
    // A newline becomes the Return keysym, 0xFF0D, not a character keysym.
    EXPECT_EQ(platform::linux_os::keysym_for_code_point('\n'), 0xFF0Du);
    // The C1 control 0x85 has no keysym, so the result is 0.
    EXPECT_EQ(platform::linux_os::keysym_for_code_point(0x85), 0u);
}

}  // namespace
}  // namespace padlark::testing
