#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/remote_table.h"
#include "tests/system/remote_emulator/capture_file.h"
#include "tests/system/remote_emulator/emulated_remote.h"

namespace {

using padlark::platform::remote_table;
using padlark::system_test::CapturedReport;
using padlark::system_test::DeclaredReport;

const DeclaredReport* find(const std::vector<DeclaredReport>& reports, std::uint8_t id, bool feature) {
    for (const auto& r : reports)
        if (r.id == id && r.feature == feature) return &r;
    return nullptr;
}

// The kernel passes a numbered input report to hidraw only when its id is declared and it is at
// least as long as declared. Every well-formed report of the hidraw replay cases and of the
// guest's captures must get through the emulated remote's descriptor, or the guest would test a
// remote that loses reports.
TEST(EmulatedRemote, EveryWellFormedReportReachesHidraw) {
    struct Record {
        std::string path;
        long deliberately_short_at;  // a report the case sends to show it is ignored (-1: none)
    };
    std::vector<Record> records = {
        {PADLARK_REPLAY_CASES "/hid_gen1_taps.script", -1},
        {PADLARK_REPLAY_CASES "/hid_gen1_drag.script", -1},
        {PADLARK_REPLAY_CASES "/hid_gen1_fingers_buttons.script", -1},
        {PADLARK_REPLAY_CASES "/hid_gen2.script", 5100},
    };
    for (const auto& entry : std::filesystem::directory_iterator(PADLARK_GUEST_CAPTURES))
        records.push_back({entry.path().string(), -1});
    for (const Record& record : records) {
        for (const auto& model : remote_table().models()) {
            std::ifstream in(record.path);
            ASSERT_TRUE(in) << record.path;
            std::vector<CapturedReport> reports;
            std::string error;
            ASSERT_TRUE(padlark::system_test::read_capture(in, model.product, &reports, &error))
                << record.path << ": " << error;
            const auto declared =
                padlark::system_test::parse_declared_reports(padlark::system_test::report_descriptor(model));
            for (const auto& r : reports) {
                if (r.ms == record.deliberately_short_at) continue;
                const DeclaredReport* d = find(declared, r.bytes[0], false);
                ASSERT_NE(d, nullptr) << record.path << " at " << r.ms << ": report id " << int(r.bytes[0])
                                      << " undeclared for " << model.product;
                EXPECT_GE(static_cast<int>(r.bytes.size()) - 1, d->payload_bytes) << record.path << " at " << r.ms;
            }
        }
    }
}

// The descriptor declares each model's enable report as a feature report of its length, so that
// HIDIOCSFEATURE reaches the device.
TEST(EmulatedRemote, EnableReportsAreDeclaredFeatures) {
    for (const auto& model : remote_table().models()) {
        const auto declared = padlark::system_test::parse_declared_reports(padlark::system_test::report_descriptor(model));
        ASSERT_FALSE(model.enable_reports.empty()) << model.product;
        for (const auto& report : model.enable_reports) {
            const DeclaredReport* d = find(declared, report[0], true);
            ASSERT_NE(d, nullptr) << model.product;
            EXPECT_EQ(d->payload_bytes, static_cast<int>(report.size()) - 1) << model.product;
        }
    }
}

// The buttons of a touch or button report go out as the consumer collection's bits too; reports
// without a button field give none.
TEST(EmulatedRemote, ConsumerReportCarriesTheReportsButtons) {
    struct Case {
        int product;
        std::vector<std::uint8_t> report;
        bool has_buttons;
        std::uint8_t bits;
    };
    const Case cases[] = {
        {614, {0x01, 0x01, 0x80, 0x32, 0, 0, 1, 0x4B, 0x05, 0xF1, 0, 0, 0x1E, 0}, true, 0x01},  // click
        {614, {0x01, 0x00, 0x20}, true, 0x02},                                               // menu
        {614, {0x01, 0x00, 0x0A}, true, 0x0C},                                               // playpause+volup
        {614, {0x01, 0x00, 0x00}, true, 0x00},
        {614, {0x01}, false, 0},
        {788, {0x03, 0x08, 0x00}, true, 0x01},                                               // click
        {788, {0x03, 0x00, 0x01}, true, 0x04},                                               // playpause
        {788, {0x03, 0x40, 0x00}, true, 0x02},                                               // menu
        {788, {0x02, 0, 0, 0, 0, 0x4B, 0x05, 0x1E, 0, 0, 0x1E, 0}, false, 0},                // touch only
    };
    for (const Case& c : cases) {
        const auto* model = remote_table().find(c.product);
        ASSERT_NE(model, nullptr);
        std::vector<std::uint8_t> out;
        ASSERT_EQ(padlark::system_test::consumer_report_for(*model, c.report, &out), c.has_buttons) << c.product;
        if (c.has_buttons) {
            EXPECT_EQ(out, (std::vector<std::uint8_t>{0x40, c.bits})) << c.product;
        }
    }
}

TEST(CaptureFile, ReadsOneProductsReportsAndRefusesBadLines) {
    struct Case {
        const char* text;
        int product;
        bool ok;
        std::vector<CapturedReport> want;
        const char* error_part;
    };
    const Case cases[] = {
        {"# header\n0 hid-attach 614\n10 hid 614 01 00 08\n20 evdev 614 1 2 3\n30 hid 788 03 00 01\n", 614, true,
         {{10, {0x01, 0x00, 0x08}}}, ""},
        {"at 5 hid 788 02 AA\nat 7 hid 788 03 00 01\n", 788, true, {{5, {0x02, 0xAA}}, {7, {0x03, 0x00, 0x01}}}, ""},
        {"10 hid 614 01 ZZ\n", 614, false, {}, "line 1"},
        {"10 hid 614 01 0\n", 614, false, {}, "not a hex byte"},
        {"10 hid 614\n", 614, false, {}, "without bytes"},
        {"20 hid 614 01\n10 hid 614 02\n", 614, false, {}, "before 20"},
        {"10 hid 614 01 ZZ\n", 788, true, {}, ""},  // another remote's line is not read
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<CapturedReport> got;
        std::string error;
        EXPECT_EQ(padlark::system_test::read_capture(in, c.product, &got, &error), c.ok) << c.text;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
        if (!c.ok) continue;
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ms, c.want[i].ms);
            EXPECT_EQ(got[i].bytes, c.want[i].bytes);
        }
    }
}

}  // namespace
