// The grouped form's section: rows keep the order they are put in, a row put again moves instead
// of doubling, and the section's switch row writes through its binding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/form_section.h"

namespace padlark::ui {
namespace {

struct InsertCase {
    std::string name;
    std::vector<std::pair<int, int>> puts;  // (index, row number): row number n is rows[n]
    std::vector<int> order;                 // row numbers, top to bottom
};

TEST(FormSectionTest, RowsTakeThePlaceTheyArePutAt) {
    const std::vector<InsertCase> cases = {
        {"appended in turn", {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
        {"put at the front", {{0, 0}, {0, 1}, {0, 2}}, {2, 1, 0}},
        {"put in the middle", {{0, 0}, {1, 1}, {1, 2}}, {0, 2, 1}},
        {"an index past the end appends", {{0, 0}, {7, 1}}, {0, 1}},
        {"a row put again moves down", {{0, 0}, {1, 1}, {2, 2}, {3, 0}}, {1, 2, 0}},
        {"a row put again moves up", {{0, 0}, {1, 1}, {2, 2}, {0, 2}}, {2, 0, 1}},
        {"a row put at its own place stays", {{0, 0}, {1, 1}, {1, 1}}, {0, 1}},
    };
    for (const InsertCase& c : cases) {
        FormSection section(QStringLiteral("Header"));
        std::vector<QWidget*> rows;
        for (int i = 0; i < 3; ++i) rows.push_back(new QLabel(QString::number(i)));
        std::vector<bool> used(rows.size(), false);
        for (auto [index, n] : c.puts) {
            section.insertRow(index, rows[std::size_t(n)]);
            used[std::size_t(n)] = true;
        }
        for (std::size_t n = 0; n < rows.size(); ++n)
            if (!used[n]) delete rows[n];
        for (std::size_t place = 0; place < c.order.size(); ++place)
            EXPECT_EQ(section.indexOf(rows[std::size_t(c.order[place])]), int(place)) << c.name;
        // Moving never doubles a row: the card holds each row once.
        EXPECT_EQ(section.card()->findChildren<QLabel*>().size(), qsizetype(c.order.size())) << c.name;
    }
}

// A hidden row leaves no empty row (insets and hairline) in the card, whether it was hidden
// before or after it was added, and comes back when shown.
TEST(FormSectionTest, AHiddenRowTakesNoRoomInTheCard) {
    FormSection two, three;
    for (int i = 0; i < 2; ++i) two.addRow(new QLabel(QStringLiteral("row")));
    std::vector<QLabel*> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(new QLabel(QStringLiteral("row")));
    rows[2]->hide();  // hidden before it is added
    for (QLabel* row : rows) three.addRow(row);
    two.show();
    three.show();
    EXPECT_EQ(three.card()->sizeHint().height(), two.card()->sizeHint().height());

    rows[0]->hide();
    rows[2]->show();
    EXPECT_EQ(three.card()->sizeHint().height(), two.card()->sizeHint().height());
    rows[0]->show();
    EXPECT_GT(three.card()->sizeHint().height(), two.card()->sizeHint().height());
}

TEST(FormSectionTest, AWidgetOutsideTheSectionHasNoPlace) {
    FormSection section;
    QLabel stranger(QStringLiteral("elsewhere"));
    QWidget parent;
    auto* child = new QLabel(QStringLiteral("child of another widget"), &parent);
    section.addRow(new QLabel(QStringLiteral("row")));
    EXPECT_EQ(section.indexOf(&stranger), -1);
    EXPECT_EQ(section.indexOf(child), -1);
    EXPECT_EQ(section.indexOf(nullptr), -1);
    EXPECT_EQ(section.headerLabel(), nullptr);
    EXPECT_EQ(section.footerLabel(), nullptr);
}

TEST(FormSectionTest, SwitchRowWritesThroughItsBindingAndFollowsIt) {
    bool stored = false;
    int writes = 0;
    SwitchRow row(QStringLiteral("Voice commands"),
                  Binding<bool>{[&] { return stored; },
                                [&](const bool& on) {
                                    stored = on;
                                    ++writes;
                                }});
    row.show();
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_EQ(row.toggle()->accessibleName(), QStringLiteral("Voice commands"));

    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_TRUE(stored);
    EXPECT_EQ(writes, 1);

    // A change made elsewhere shows after sync, without being written back.
    stored = false;
    row.sync();
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace padlark::ui
