/*
 * Tests the remote table: parsing the KEY=VALUE row format with its error messages, the models in
 * the shipped table, and the way the user's rows override the shipped ones. RemoteTable::parse
 * turns text into RemoteModel rows and collects TableMessage entries naming the file, the line and
 * the problem. RemoteTable::load then joins a shipped list and a user list, and name, short_name,
 * round_pad, find and profiled answer by product id. The process-wide table from remote_table() is
 * rebuilt by reload_remote_table(), which reads the file at user_table_path().
 */
#include "platform/remote_table.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace padlark::platform {
namespace {

// Every parse in these tests reports under the file name "remotes.conf", so the expected messages
// can check that name.
std::vector<RemoteModel> parse(const std::string& text, std::vector<TableMessage>* messages = nullptr) {
    return RemoteTable::parse(text, "remotes.conf", messages);
}

TEST(ShippedTable, ReadsWithoutMessagesAndKnowsEachModel) {
    std::vector<TableMessage> messages;
    RemoteTable table;
    table.load(RemoteTable::parse(shipped_table_text(), "shipped", &messages), {});
    // Any message from the shipped text fails the test, with its line and text shown.
    for (const TableMessage& m : messages) ADD_FAILURE() << m.line << ": " << m.text;

    struct Case {
        int pid;
        const char* name;
        const char* short_name;
        bool round;
        TouchLayout layout;
        std::vector<std::uint8_t> enable;
    } cases[] = {
        {614, "Siri Remote (1st generation)", "Siri Remote (1st generation)", false, TouchLayout::Counted, {0xAF, 0xAF}},
        {621, "Siri Remote (1st generation)", "Siri Remote (1st generation, later edition)", false, TouchLayout::Counted, {0xAF, 0xAF}},
        {788, "Siri Remote (2nd generation)", "Siri Remote (2nd generation)", true, TouchLayout::Separate, {0xF0, 0x00}},
        {789, "Siri Remote (3rd generation)", "Siri Remote (3rd generation)", true, TouchLayout::Separate, {0xF0, 0x00}},
        {1234, "Remote 1234", "Remote 1234", false, TouchLayout::NoTouch, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(table.name(c.pid), c.name);
        EXPECT_EQ(table.short_name(c.pid), c.short_name);
        EXPECT_EQ(table.round_pad(c.pid), c.round);
        const RemoteModel* m = table.find(c.pid);
        // A case with no enable bytes stands for a product the table lacks: the names still come
        // back, built from the id as in "Remote 1234", but find gives null.
        if (c.enable.empty()) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->layout, c.layout);
        ASSERT_EQ(m->enable_reports.size(), 1u);
        EXPECT_EQ(m->enable_reports[0], c.enable);
    }
    // 789 has a row but is left out of the expected list, so profiled() is narrower than find().
    EXPECT_EQ(table.profiled(), (std::vector<std::int32_t>{614, 621, 788}));
}

// The picker lists the models by these names: each must tell its row apart from the others and
// read as a model, not as a product number.
TEST(ShippedTable, PickerNamesAreDistinctAndWithoutProductIds) {
    RemoteTable table;
    table.load(RemoteTable::parse(shipped_table_text(), "shipped", nullptr), {});
    std::vector<std::string> seen;
    for (std::int32_t pid : table.profiled()) {
        const std::string name = table.short_name(pid);
        SCOPED_TRACE(name);
        EXPECT_EQ(name.find(std::to_string(pid)), std::string::npos);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end());
        seen.push_back(name);
    }
}

TEST(TableReader, BadRowsAreSkippedWithFileAndLineAndTheRestStays) {
    struct Case {
        const char* bad_line;
        const char* message;
    } cases[] = {
        {"MatchProduct=abc", "MatchProduct needs a product id"},
        {"ModelRoundPad=yes", "ModelRoundPad must be 0 or 1"},
        {"AttrEnableReports=AF ZZ", "AttrEnableReports must be"},
        {"AttrEnableReports=AFAF", "AttrEnableReports must be"},
        {"AttrTouchLayout=spiral", "AttrTouchLayout must be"},
        {"AttrRawX=2480:230", "AttrRawX must be MIN:MAX"},
        {"AttrRawY=-68", "AttrRawY must be MIN:MAX"},
        {"AttrTouchReportId=300", "AttrTouchReportId must be"},
        {"AttrButtonBits=click:0x80;jump:0x01", "AttrButtonBits must be"},
        {"AttrButtonBits=click", "AttrButtonBits must be"},
        {"AttrRestingPressure=0", "AttrRestingPressure must be"},
        {"Colour=red", "unknown key 'Colour'"},
        {"no equals sign", "expected KEY=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad_line);
        const std::string text = std::string("[Good]\nMatchProduct=614\nModelName=Kept\n\n[Bad]\nMatchProduct=788\n") +
                                 c.bad_line + "\nModelName=Lost\n[Also good]\nMatchProduct=0x315\nModelRoundPad=1\n";
        std::vector<TableMessage> messages;
        const auto rows = parse(text, &messages);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].product, 614);
        EXPECT_EQ(rows[0].name, "Kept");
        EXPECT_EQ(rows[1].product, 0x315);
        EXPECT_TRUE(rows[1].round_pad);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[0].file, "remotes.conf");
        EXPECT_EQ(messages[0].line, 7);
        EXPECT_NE(messages[0].text.find(c.message), std::string::npos) << messages[0].text;
        // Each dropped row ends with a closing message of its own after the message for the line.
        EXPECT_EQ(messages.back().text, "row [Bad] skipped");
    }
}

// x is the finger's first byte plus 256 times its second byte's masked bits; y and pressure are
// one byte each. A row whose ranges those bytes cannot reach would decode its own top as the
// wrong place, so it is refused by name and field, and the rows around it stay.
TEST(TableReader, RowsWhoseRangesTheirBytesCannotCarryAreRefused) {
    // With AttrXHighMask=0x07 the top x is 255 + 256 * 7 = 2047, so 2047 is kept and 2480 refused.
    // With 0x0F the top is 255 + 256 * 15 = 4095, so 2480 is kept and 4096 refused. y runs from
    // -128 to 127, and pressure from 0 to 255.
    struct Case {
        const char* lines;
        const char* message;  // empty: the row is kept
    } cases[] = {
        {"AttrXHighMask=0x07\nAttrRawX=230:2480", "AttrRawX=230:2480 cannot be reached: with AttrXHighMask=0x07 x runs from 0 to 2047"},
        {"AttrXHighMask=0x07\nAttrRawX=230:2047", ""},
        {"AttrXHighMask=0x0F\nAttrRawX=230:2480", ""},
        {"AttrXHighMask=0x0F\nAttrRawX=230:4096", "AttrRawX=230:4096 cannot be reached"},
        {"AttrRawX=-5:2000", "AttrRawX=-5:2000 cannot be reached"},
        {"AttrXHighMask=0x06\nAttrRawX=230:1500", "AttrXHighMask=0x06 must be low bits without gaps"},
        {"AttrXHighMask=0x10\nAttrRawX=0:200", "AttrXHighMask=0x10 must be low bits without gaps"},
        {"AttrRawY=-129:38", "AttrRawY=-129:38 cannot be reached"},
        {"AttrRawY=-128:127", ""},
        {"AttrRawPressure=0:256", "AttrRawPressure=0:256 cannot be reached"},
        {"AttrRestingPressure=300", "AttrRestingPressure=300 cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string text =
            std::string("[Good]\nMatchProduct=614\n\n[Mine]\nMatchProduct=788\n") + c.lines + "\n[After]\nMatchProduct=789\n";
        std::vector<TableMessage> messages;
        const auto rows = parse(text, &messages);
        if (!*c.message) {
            EXPECT_EQ(rows.size(), 3u);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].product, 614);
        EXPECT_EQ(rows[1].product, 789);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].line, 4);
        EXPECT_EQ(messages[0].text.rfind("row [Mine]: ", 0), 0u) << messages[0].text;
        EXPECT_NE(messages[0].text.find(c.message), std::string::npos) << messages[0].text;
    }
}

TEST(TableReader, RowsWithoutAProductOrHeaderAreReported) {
    std::vector<TableMessage> messages;
    const auto rows = parse("ModelName=orphan\n[No product]\nModelName=x\n[Two\nMatchProduct=5\n", &messages);
    EXPECT_TRUE(rows.empty());
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].line, 1);
    EXPECT_NE(messages[1].text.find("no MatchProduct"), std::string::npos);
    EXPECT_EQ(messages[2].line, 4);
    EXPECT_NE(messages[2].text.find("[NAME]"), std::string::npos);
}

TEST(TableReader, ValuesAreReadInFull) {
    const auto rows = parse(
        "[R]\nMatchProduct=614\nAttrEnableReports=AF AF; F0 00 01\nAttrTouchReportId=0x21\n"
        "AttrButtonReportId=any\nAttrRawX=100:2000\nAttrRawY=-70:40\nAttrRawPressure=0:127\n"
        "AttrRestingPressure=0x20\nAttrButtonBits=click:0x80; menu:0x20\n");
    ASSERT_EQ(rows.size(), 1u);
    const RemoteModel& m = rows[0];
    ASSERT_EQ(m.enable_reports.size(), 2u);
    EXPECT_EQ(m.enable_reports[1], (std::vector<std::uint8_t>{0xF0, 0x00, 0x01}));
    EXPECT_EQ(m.touch_report_id, 0x21);
    EXPECT_EQ(m.button_report_id, -1);
    EXPECT_EQ(m.raw_x.minimum, 100);
    EXPECT_EQ(m.raw_y.minimum, -70);
    EXPECT_EQ(m.raw_y.maximum, 40);
    EXPECT_EQ(m.raw_pressure.maximum, 127);
    EXPECT_EQ(m.resting_pressure, 32);
    ASSERT_EQ(m.buttons.size(), 2u);
    EXPECT_EQ(m.buttons[1].button, RemoteButton::Menu);
    EXPECT_EQ(m.buttons[1].mask, 0x20u);
}

// format_row and parse must round-trip: every shipped row is formatted, read back without
// messages, and formatted again to the same text.
TEST(TableReader, AFormattedRowReadsBackTheSame) {
    const auto shipped = RemoteTable::parse(shipped_table_text(), "shipped", nullptr);
    for (const RemoteModel& m : shipped) {
        SCOPED_TRACE(m.product);
        std::vector<TableMessage> messages;
        const auto again = parse(format_row(m), &messages);
        EXPECT_TRUE(messages.empty());
        ASSERT_EQ(again.size(), 1u);
        // The formatted text is compared, and so are the name and the button count.
        EXPECT_EQ(format_row(again[0]), format_row(m));
        EXPECT_EQ(again[0].name, m.name);
        EXPECT_EQ(again[0].buttons.size(), m.buttons.size());
    }
}

TEST(RemoteTable, UserRowsReplaceShippedRowsAndAddNewOnes) {
    RemoteTable table;
    // A user row replaces the shipped row with the same product in full, so 788 loses round_pad.
    // 999 is new but has no ModelProfile=1, so profiled() leaves it out.
    table.load(parse("[A]\nMatchProduct=614\nModelName=Shipped\nModelProfile=1\n[B]\nMatchProduct=788\nModelName=Round\nModelRoundPad=1\nModelProfile=1\n"),
               parse("[Mine]\nMatchProduct=788\nModelName=Mine\nAttrRawX=300:2000\nModelProfile=1\n[New]\nMatchProduct=999\nModelName=New one\n"));
    EXPECT_EQ(table.name(614), "Shipped");
    EXPECT_EQ(table.name(788), "Mine");
    EXPECT_FALSE(table.round_pad(788));  // the user's row replaces the whole row
    EXPECT_EQ(table.find(788)->raw_x.minimum, 300);
    EXPECT_EQ(table.name(999), "New one");
    EXPECT_EQ(table.profiled(), (std::vector<std::int32_t>{614, 788}));
}

TEST(ProcessTable, ReadsTheUsersFileOverTheShippedOne) {
    // The process id goes into the directory name so that test processes running at the same time
    // get separate folders.
    const auto dir = std::filesystem::temp_directory_path() / ("padlark-table-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "padlark");
    {
        std::ofstream out(dir / "padlark" / "remotes.conf");
        out << "[Mine]\nMatchProduct=621\nModelName=My old remote\nModelProfile=1\n[Broken]\nMatchProduct=614\nAttrRawX=1\n";
    }
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(user_table_path(), (dir / "padlark" / "remotes.conf").string());
    reload_remote_table();
    EXPECT_EQ(remote_table().name(621), "My old remote");
    // AttrRawX=1 is not MIN:MAX, so the [Broken] row is dropped and 614 keeps its shipped row.
    EXPECT_EQ(remote_table().name(614), "Siri Remote (1st generation)");  // the broken row left the shipped one
    EXPECT_EQ(remote_table().name(788), "Siri Remote (2nd generation)");
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
    // Reloading once the variable and the file are gone puts the shipped table back for the tests
    // that run later.
    reload_remote_table();
    EXPECT_EQ(remote_table().name(621), "Siri Remote (1st generation)");
}

}  // namespace
}  // namespace padlark::platform
