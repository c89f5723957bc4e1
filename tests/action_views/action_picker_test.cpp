// The action picker: its menu for each combination of allowTap and inheritTitle, what its items
// write, its face, and the two sheets it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "actions/action_catalog.h"
#include "action_views/action_picker.h"
#include "action_views/shell_sheet.h"
#include "action_views/shortcut_sheet.h"

namespace padlark::actions {
namespace {

// A value held by the test, as the settings store would hold it.
struct Held {
    std::string value;
    // Counts setter calls, so a test can check that each chosen item wrote exactly once.
    int writes = 0;
    // Both lambdas capture `this`, so the Held must outlive every picker using the binding.
    settings::Binding<std::string> binding() {
        return {[this] { return value; }, [this](const std::string& v) {
                    value = v;
                    ++writes;
                }};
    }
};

// One line per menu entry: "---" for a separator, "Title >" for a submenu, "Title [symbol]" for
// an item.
std::vector<std::string> describe(const QMenu& menu) {
    std::vector<std::string> lines;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) lines.push_back("---");
        else if (a->menu()) lines.push_back(a->text().toStdString() + " >");
        else lines.push_back(a->text().toStdString() + " [" + a->property(ActionPicker::kSymbolProperty).toString().toStdString() + "]");
    }
    return lines;
}

// Searches only the menu's top level for an exact title and returns nullptr when it is absent,
// which lets tests assert an entry is gone. Submenu items need the submenu passed in.
QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(420, 120);
    }
    // Pickers are children of window_ and live until it is destroyed; the raw pointer is for the
    // test's use.
    ActionPicker* make(bool allowTap, std::optional<QString> inherit) {
        auto* picker = new ActionPicker(held_.binding(), allowTap, std::move(inherit), window_.get());
        return picker;
    }
    Held held_;
    // Declared after held_, so it is destroyed first and the pickers die before the value their
    // bindings point at.
    std::unique_ptr<QWidget> window_;
};

TEST_F(PickerTest, MenuForEachCombinationOfFlags) {
    // Expected order: the optional "Same as Usual" block, the optional tap block, the six
    // catalogue submenus, then the fixed tail.
    const std::vector<std::string> catalogue = {"Mouse >",  "Arrow Keys >", "Keys >",
                                                "Media >",  "Voice >",      "Desktops >"};
    const std::vector<std::string> tail = {"---", "Keyboard Shortcut\u2026 [keyboard]", "Shell Command\u2026 [terminal]",
                                           "---", "Do Nothing [circle.slash]"};
    const std::vector<std::string> usual = {"Same as Usual [arrow.uturn.left]", "---"};
    const std::vector<std::string> tap = {"Same as a Tap [hand.tap]", "---"};

    struct Combo {
        bool allowTap;
        bool inherit;
    };
    // Both flags on give 2 + 2 + 6 + 5 = 15 lines; both off give 11.
    for (Combo c : {Combo{false, false}, Combo{true, false}, Combo{false, true}, Combo{true, true}}) {
        std::vector<std::string> expected;
        if (c.inherit) expected.insert(expected.end(), usual.begin(), usual.end());
        if (c.allowTap) expected.insert(expected.end(), tap.begin(), tap.end());
        expected.insert(expected.end(), catalogue.begin(), catalogue.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        // Only the presence of an inherited title shapes the menu; its text does not matter here.
        ActionPicker* picker = make(c.allowTap, c.inherit ? std::optional<QString>(QStringLiteral("Usual: Left Click"))
                                                          : std::nullopt);
        EXPECT_EQ(describe(*picker->menu()), expected) << "allowTap " << c.allowTap << " inherit " << c.inherit;
        // No check marks: the face is the only display of the current value.
        for (QAction* a : picker->menu()->actions()) EXPECT_FALSE(a->isCheckable());
    }
}

TEST_F(PickerTest, SubmenusHoldTheCatalogueInOrder) {
    ActionPicker* picker = make(false, std::nullopt);
    // g advances only on submenu entries, walking the catalogue groups in step with them.
    const auto groups = actionGroups();
    std::size_t g = 0;
    for (QAction* a : picker->menu()->actions()) {
        if (!a->menu()) continue;
        // Asserting before indexing makes an extra submenu fail instead of reading past the
        // groups.
        ASSERT_LT(g, groups.size());
        const QList<QAction*> items = a->menu()->actions();
        ASSERT_EQ(std::size_t(items.size()), groups[g].options.size()) << groups[g].title;
        for (std::size_t i = 0; i < groups[g].options.size(); ++i) {
            const ActionOption& o = groups[g].options[i];
            EXPECT_EQ(items[int(i)]->text().toStdString(), o.title);
            EXPECT_EQ(items[int(i)]->data().toString().toStdString(), o.value);
            EXPECT_EQ(items[int(i)]->property(ActionPicker::kSymbolProperty).toString().toStdString(), o.icon);
        }
        ++g;
    }
    // This also fails when the menu has fewer submenus than the catalogue has groups.
    EXPECT_EQ(g, groups.size());
}

TEST_F(PickerTest, ItemsWriteTheirValues) {
    ActionPicker* picker = make(true, QStringLiteral("Usual: Play/Pause"));
    QSignalSpy chosen(picker, &ActionPicker::chosen);
    // The value is changed after construction, so the first trigger already writes something
    // different.
    held_.value = "key:up";

    item(*picker->menu(), "Same as Usual")->trigger();
    EXPECT_EQ(held_.value, "@usual");
    item(*picker->menu(), "Same as a Tap")->trigger();
    EXPECT_EQ(held_.value, "tap");
    // A submenu item is found through its group's entry, because item searches only one level.
    QMenu* media = item(*picker->menu(), "Media")->menu();
    item(*media, "Next Track")->trigger();
    EXPECT_EQ(held_.value, "media:next");
    EXPECT_EQ(picker->faceText(), "Next Track");
    item(*picker->menu(), "Do Nothing")->trigger();
    // "Do Nothing" stores the empty string.
    EXPECT_EQ(held_.value, "");
    EXPECT_EQ(picker->faceText(), "Do Nothing");
    // Four triggers give four `chosen` signals and four writes, one for each item.
    EXPECT_EQ(chosen.count(), 4);
    EXPECT_EQ(held_.writes, 4);
}

TEST_F(PickerTest, Face) {
    struct Case {
        const char* value;
        std::optional<QString> inherit;
        QString text;
        bool dimmed;
        std::string symbol;
    };
    // "@usual" shows the inherited title dimmed and without a symbol, and shows the raw value with
    // a symbol when there is no title. An empty value reads "Do Nothing".
    const Case cases[] = {
        {"@usual", QStringLiteral("Usual: Left Click"), QStringLiteral("Usual: Left Click"), true, ""},
        {"@usual", std::nullopt, QStringLiteral("@usual"), false, "bolt"},
        {"key:left", QStringLiteral("Usual: Left Click"), QStringLiteral("Left Arrow"), false, "arrow.left"},
        {"key:cmd+space", std::nullopt, QStringLiteral("Ctrl+Space"), false, "keyboard"},
        {"", std::nullopt, QStringLiteral("Do Nothing"), false, "circle.slash"},
        {"shell:open -a Music", std::nullopt, QStringLiteral("Run: open -a Music"), false, "terminal"},
        // One line, whatever a hand-edited value holds.
        {"shell:echo a\nb\tc", std::nullopt, QStringLiteral("Run: echo a b c"), false, "terminal"},
    };
    for (const Case& c : cases) {
        held_.value = c.value;
        // held_.value is set before each picker is made, so the face reflects it from
        // construction.
        ActionPicker* picker = make(false, c.inherit);
        EXPECT_EQ(picker->faceText(), c.text) << c.value;
        EXPECT_EQ(picker->faceDimmed(), c.dimmed) << c.value;
        EXPECT_EQ(picker->faceSymbol(), c.symbol) << c.value;
        // The button has an icon exactly when the face has a symbol.
        EXPECT_EQ(picker->icon().isNull(), c.symbol.empty()) << c.value;
    }
}

TEST_F(PickerTest, FaceFollowsTheInheritedTitleAndTheBinding) {
    held_.value = "@usual";
    ActionPicker* picker = make(false, QStringLiteral("Usual: Left Click"));
    // A new inherited title shows at once; clearing it also removes "Same as Usual" from the menu.
    picker->setInheritTitle(QStringLiteral("Usual: Right Click"));
    EXPECT_EQ(picker->faceText(), "Usual: Right Click");
    picker->setInheritTitle(std::nullopt);
    EXPECT_EQ(picker->faceText(), "@usual");
    EXPECT_EQ(item(*picker->menu(), "Same as Usual"), nullptr);
    held_.value = "media:mute";
    // held_.value was changed behind the picker's back, so the test calls sync to refresh the
    // face.
    picker->sync();
    EXPECT_EQ(picker->faceText(), "Mute");
}

TEST_F(PickerTest, FaceTakesItsNaturalWidth) {
    held_.value = "key:up";
    ActionPicker* shortTitle = make(false, std::nullopt);
    held_.value = "shell:open -a \"Some Rather Long Application Name\"";
    // The two pickers differ only in the bound value, so only the title drives their widths.
    ActionPicker* longTitle = make(false, std::nullopt);
    EXPECT_LT(shortTitle->sizeHint().width(), longTitle->sizeHint().width());
    EXPECT_EQ(longTitle->sizeHint().height(), shortTitle->sizeHint().height());
    // It may be squeezed (the title is then cut short) but never stretched past its natural size.
    EXPECT_EQ(longTitle->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    EXPECT_LT(longTitle->minimumSizeHint().width(), longTitle->sizeHint().width());
}

TEST_F(PickerTest, ShellSheetStartsFromTheValue) {
    struct Case {
        const char* value;
        QString field;
    };
    // A shell value prefills the field without its "shell:" prefix. An empty command or a
    // non-shell value leaves the field empty.
    for (const Case& c : {Case{"shell:open -a Music", QStringLiteral("open -a Music")},
                          Case{"shell:", QString()}, Case{"key:up", QString()}}) {
        held_.value = c.value;
        ActionPicker* picker = make(false, std::nullopt);
        picker->openShellSheet();
        ASSERT_TRUE(picker->isEditingShell());
        ASSERT_NE(picker->shellSheet(), nullptr);
        EXPECT_EQ(picker->shellSheet()->field()->text(), c.field) << c.value;
        picker->shellSheet()->cancelButton()->click();
        EXPECT_FALSE(picker->isEditingShell());
        // Cancelling writes nothing.
        EXPECT_EQ(held_.value, c.value);
    }
}

TEST_F(PickerTest, SavingAShellCommandReplacesAKeyValue) {
    held_.value = "key:up";
    ActionPicker* picker = make(false, std::nullopt);
    picker->openShellSheet();
    ShellSheet* sheet = picker->shellSheet();
    // Typing then Save stores "shell:" plus the text, replacing the key value.
    QTest::keyClicks(sheet->field(), "say hi");
    sheet->saveButton()->click();
    EXPECT_EQ(held_.value, "shell:say hi");
    EXPECT_EQ(picker->faceText(), "Run: say hi");
    EXPECT_FALSE(picker->isEditingShell());
}

TEST_F(PickerTest, ShortcutSheetNeverStartsFromTheValue) {
    held_.value = "key:cmd+space";
    ActionPicker* picker = make(false, std::nullopt);
    picker->openShortcutSheet();
    ASSERT_TRUE(picker->isRecording());
    ShortcutSheet* sheet = picker->shortcutSheet();
    // Even with a key value bound, the sheet starts empty and Use stays disabled until something
    // is captured.
    EXPECT_TRUE(sheet->captured().empty());
    EXPECT_EQ(sheet->fieldText(), "Waiting\u2026");
    EXPECT_FALSE(sheet->useButton()->isEnabled());
    sheet->cancelButton()->click();
    EXPECT_FALSE(picker->isRecording());
    EXPECT_EQ(held_.value, "key:cmd+space");
}

TEST_F(PickerTest, SheetsCloseWithTheirPicker) {
    held_.value = "key:up";
    ActionPicker* picker = make(false, std::nullopt);
    picker->openShellSheet();
    picker->openShortcutSheet();
    QPointer<ShellSheet> shell = picker->shellSheet();
    QPointer<ShortcutSheet> shortcut = picker->shortcutSheet();
    ASSERT_TRUE(shell && shortcut);
    // The sheets are children of the window, not the picker, yet deleting the picker still
    // destroys both without writing the value.
    EXPECT_EQ(shell->parentWidget(), window_.get()) << "sheets sit over the picker's window";
    delete picker;
    EXPECT_TRUE(shell.isNull());
    EXPECT_TRUE(shortcut.isNull());
    EXPECT_EQ(held_.value, "key:up");
}

}  // namespace
}  // namespace padlark::actions
