// The commands editor on a real command store (preferences in a private directory): the
// switch, the built-in list, adding, editing and removing commands, and disabling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "action_views/action_picker.h"
#include "ui/controls.h"
#include "ui/form_section.h"
#include "voice_commands/command_store.h"
#include "commands_view/commands_section.h"
#include "commands_view/commands_section_rows.h"

namespace padlark::voice_commands {
namespace {

// User-scope native preferences under the application's organisation and name; under this suite's
// main they live in the run's own config directory.
QSettings preferences() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "quillmere", "padlark");
}

class CommandsSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings settings = preferences();
        // Cleared and synced before the store is made, so every test starts from first-start
        // preferences.
        settings.clear();
        settings.sync();
        store_ = std::make_unique<CommandStore>();
        window_ = std::make_unique<QWidget>();
        window_->resize(640, 700);
        // Owned by the window, which deletes it; the pointer is only a handle.
        section_ = new CommandsSection(*store_, window_.get());
        section_->resize(640, 700);
        window_->show();
    }
    void TearDown() override {
        // Window first: the section is built on the store and follows its changes, so it must be
        // gone before the store is.
        window_.reset();
        store_.reset();
    }
    // Row ids in screen order, compared with storeIds to show that the rows mirror the store's
    // list.
    std::vector<std::string> rowIds() const {
        std::vector<std::string> ids;
        for (CustomCommandRow* row : section_->rows()) ids.push_back(row->id());
        return ids;
    }
    std::vector<std::string> storeIds() const {
        std::vector<std::string> ids;
        for (const CustomCommand& c : store_->custom()) ids.push_back(c.id);
        return ids;
    }

    std::unique_ptr<CommandStore> store_;
    std::unique_ptr<QWidget> window_;
    CommandsSection* section_ = nullptr;
};

TEST_F(CommandsSectionTest, FirstStartIsOnAndEmpty) {
    EXPECT_TRUE(section_->commandsSwitch()->isChecked());
    EXPECT_TRUE(section_->rows().empty());
    EXPECT_FALSE(section_->builtIn()->expanded());
    EXPECT_TRUE(section_->customSection()->isEnabled());
    EXPECT_EQ(section_->customSection()->headerLabel()->text(), "Your commands");
    EXPECT_EQ(section_->customSection()->footerLabel()->text(),
              "Say the phrase on its own, or within a sentence, to run its action.");
}

TEST_F(CommandsSectionTest, AddCommandMakesARowWithAnEmptyPhraseAndMissionControl) {
    section_->addButton()->click();
    ASSERT_EQ(store_->custom().size(), 1u);
    // A new command gets the overview action, which the picker shows as "Overview", and an empty
    // phrase.
    EXPECT_EQ(store_->custom()[0].action, "desktop:overview");
    EXPECT_EQ(store_->custom()[0].phrase, "");
    ASSERT_EQ(section_->rows().size(), 1u);
    CustomCommandRow* row = section_->rows()[0];
    EXPECT_EQ(row->id(), store_->custom()[0].id);
    EXPECT_EQ(row->phraseField()->text(), "");
    EXPECT_EQ(row->phraseField()->placeholderText(), "e.g. show desktop");
    // Typing goes into the new phrase, not into the button.
    EXPECT_EQ(section_->window()->focusWidget(), row->phraseField());
    EXPECT_EQ(row->picker()->faceText(), "Overview");
    EXPECT_FALSE(row->picker()->allowsTap());
    EXPECT_FALSE(row->picker()->inheritTitle().has_value());
}

TEST_F(CommandsSectionTest, RowsFollowTheStoreInOrderAndRemoveTakesItsOwn) {
    section_->addButton()->click();
    section_->addButton()->click();
    section_->addButton()->click();
    const std::vector<std::string> ids = storeIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(rowIds(), ids);

    // Removing the middle row updates the store and rows() at once, keeping the other two in
    // order.
    section_->rows()[1]->removeButton()->click();
    EXPECT_EQ(storeIds(), (std::vector<std::string>{ids[0], ids[2]}));
    EXPECT_EQ(rowIds(), storeIds());
    // The removed row leaves the screen after its fade.
    QTest::qWait(600);
    // The widget itself stays in the card until its fade ends, hence the 600 ms wait before
    // counting children.
    EXPECT_EQ(section_->customSection()->card()->findChildren<CustomCommandRow*>().size(), 2);
}

TEST_F(CommandsSectionTest, TypingAPhraseStoresEveryKeystrokeAndKeepsTheField) {
    section_->addButton()->click();
    CustomCommandRow* row = section_->rows()[0];
    QLineEdit* field = row->phraseField();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    field->setFocus();
    // Each keystroke is stored as typed, without waiting for editing to finish.
    QTest::keyClicks(field, "show");
    EXPECT_EQ(store_->custom()[0].phrase, "show");
    QTest::keyClicks(field, " desktop");
    EXPECT_EQ(store_->custom()[0].phrase, "show desktop");
    // The same row object, the kept focus and the cursor show the row was updated in place; 12 is
    // the length of "show desktop".
    EXPECT_EQ(section_->rows()[0], row) << "the row was rebuilt while typing";
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 12);

    // Only spaces: the command stays, with that phrase.
    field->selectAll();
    // Replaces the whole text; a phrase of spaces is neither trimmed nor taken as removing the
    // command.
    QTest::keyClicks(field, "   ");
    ASSERT_EQ(store_->custom().size(), 1u);
    EXPECT_EQ(store_->custom()[0].phrase, "   ");
}

// A phrase a built-in command answers to is refused while typed: the field keeps it, the store
// holds none, and the row says which built-in it is; changing it accepts it again.
TEST_F(CommandsSectionTest, APhraseOfABuiltInCommandIsRefused) {
    section_->addButton()->click();
    CustomCommandRow* row = section_->rows()[0];
    QLineEdit* field = row->phraseField();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    field->setFocus();
    struct Step {
        const char* typed;   // the field's whole text after typing
        const char* stored;  // the phrase the store holds
        bool refused;
    };
    // Case, a trailing "!" and repeated spaces still match a built-in, while an extra word ("Undo
    // it", "copy mail") does not; when refused, the stored phrase is emptied rather than left at
    // the last accepted text.
    const Step steps[] = {
        {"Undo!", "", true},
        {"Undo it", "Undo it", false},
        {"new   line", "", true},
        {"scratch that", "", true},
        {"copy", "", true},
        {"copy mail", "copy mail", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        field->selectAll();
        QTest::keyClicks(field, step.typed);
        EXPECT_EQ(field->text(), QString::fromUtf8(step.typed));
        EXPECT_EQ(store_->custom()[0].phrase, step.stored);
        // isVisibleTo(row) checks the label against its own row, whether or not the window is on
        // screen.
        EXPECT_EQ(row->refusalLabel()->isVisibleTo(row), step.refused);
        EXPECT_EQ(section_->rows()[0], row);
    }
    field->selectAll();
    QTest::keyClicks(field, "undo");
    // Typed in lower case, yet the refusal names the built-in as "Undo" in curly quotes.
    EXPECT_TRUE(row->refusalLabel()->text().contains(QStringLiteral("\u201CUndo\u201D")));
}

TEST_F(CommandsSectionTest, PickerWritesTheRowsAction) {
    section_->addButton()->click();
    section_->addButton()->click();
    CustomCommandRow* second = section_->rows()[1];
    // Walks the picker's menu to the Media submenu and triggers Mute, as a click would.
    QMenu* menu = second->picker()->menu();
    QMenu* media = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Media") media = a->menu();
    ASSERT_NE(media, nullptr);
    for (QAction* a : media->actions())
        if (a->text() == "Mute") a->trigger();
    // Only the row whose picker was used changes; the first keeps the default action.
    EXPECT_EQ(store_->custom()[0].action, "desktop:overview");
    EXPECT_EQ(store_->custom()[1].action, "media:mute");
    EXPECT_EQ(section_->rows()[1]->picker()->faceText(), "Mute");
}

TEST_F(CommandsSectionTest, SwitchingOffDisablesTheListsButKeepsTheCommands) {
    section_->addButton()->click();
    // Clicking the switch writes to the store and disables both lists and each row's field, but
    // leaves the switch usable so it can be turned back on; the commands themselves stay.
    section_->commandsSwitch()->click();
    EXPECT_FALSE(store_->enabled());
    EXPECT_FALSE(section_->builtIn()->isEnabled());
    EXPECT_FALSE(section_->customSection()->isEnabled());
    EXPECT_FALSE(section_->rows()[0]->phraseField()->isEnabled());
    EXPECT_TRUE(section_->commandsSwitch()->isEnabled());
    EXPECT_EQ(store_->custom().size(), 1u);
    EXPECT_EQ(section_->rows().size(), 1u);

    // Changing the store directly also updates the open section's switch and lists.
    store_->setEnabled(true);  // from elsewhere, e.g. a second window
    EXPECT_TRUE(section_->commandsSwitch()->isChecked());
    EXPECT_TRUE(section_->customSection()->isEnabled());
    EXPECT_TRUE(section_->builtIn()->isEnabled());
}

TEST_F(CommandsSectionTest, ShowsWhatTheStoreHoldsWhenOpened) {
    store_->setEnabled(false);
    // The second command has an empty phrase and still gets a row.
    store_->setCustom({{"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "open mail", "shell:open -a Mail"},
                       {"123e4567-e89b-12d3-a456-426614174000", "", "key:cmd+space"}});
    // Built without a parent after the store already holds data, to show the section reads the
    // store when made.
    CommandsSection fresh(*store_);
    EXPECT_FALSE(fresh.commandsSwitch()->isChecked());
    EXPECT_FALSE(fresh.customSection()->isEnabled());
    ASSERT_EQ(fresh.rows().size(), 2u);
    EXPECT_EQ(fresh.rows()[0]->phraseField()->text(), "open mail");
    // The picker face comes from the action: a shell action reads "Run: " followed by its command,
    // and key:cmd+space reads "Ctrl+Space".
    EXPECT_EQ(fresh.rows()[0]->picker()->faceText(), "Run: open -a Mail");
    EXPECT_EQ(fresh.rows()[1]->picker()->faceText(), "Ctrl+Space");
    // And the section opened earlier followed along.
    EXPECT_EQ(rowIds(), storeIds());
}

TEST_F(CommandsSectionTest, SameIdTwiceShowsOneRowAndRemovingTakesBoth) {
    const char* id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    // Two entries sharing an id: one row shows, with the first entry's phrase.
    store_->setCustom({{id, "a", "key:up"}, {id, "b", "key:down"}});
    ASSERT_EQ(section_->rows().size(), 1u);
    EXPECT_EQ(section_->rows()[0]->phraseField()->text(), "a");
    // Removing by id takes every entry with that id from the store.
    section_->rows()[0]->removeButton()->click();
    EXPECT_TRUE(store_->custom().empty());
    EXPECT_TRUE(section_->rows().empty());
}

TEST(BuiltInCommands, ReferenceRows) {
    const std::vector<BuiltInCommandRow> rows = builtInCommandRows();
    // Written as 3 + 16 rows: index 0 is press, 1 new line, 2 the removal of what was typed, and
    // from 3 on undo and the rest, ending with mission control.
    ASSERT_EQ(rows.size(), 3u + 16u);
    EXPECT_EQ(rows[0].spoken, "press \u2026");
    EXPECT_TRUE(rows[0].description.startsWith("Any key: \u201Cpress enter\u201D"));
    EXPECT_EQ(rows[1].spoken, "new line \u00B7 new paragraph");
    EXPECT_EQ(rows[2].description, "Removes what was just typed");
    EXPECT_EQ(rows[3].spoken, "undo \u00B7 undo that");
    EXPECT_EQ(rows[3].description, "Undo, Ctrl+Z (said on its own)");
    EXPECT_EQ(rows[11].spoken, "close tab \u00B7 close window");
    EXPECT_EQ(rows.back().spoken, "mission control");
    EXPECT_EQ(rows.back().description, "Overview, the desktop's own shortcut (said on its own)");
}

TEST(BuiltInCommands, CollapsedAtFirstAndAlignedWhenExpanded) {
    QWidget window;
    BuiltInCommandsList list(&window);
    window.resize(560, 900);
    list.resize(560, 900);
    window.show();
    EXPECT_FALSE(list.expanded());
    // Before the disclosure is clicked, the rows are hidden.
    EXPECT_FALSE(list.rows()[0].first->isVisible());
    list.disclosure()->click();
    EXPECT_TRUE(list.expanded());
    // Lets the layout give the newly shown rows their geometry before positions are read.
    QApplication::processEvents();
    ASSERT_EQ(list.rows().size(), builtInCommandRows().size());
    for (const auto& [spoken, description] : list.rows()) {
        EXPECT_TRUE(spoken->isVisible());
        // Each spoken label has the fixed column width, so the descriptions form one column.
        EXPECT_EQ(spoken->width(), BuiltInCommandsList::kSpokenColumnWidth);
        EXPECT_EQ(spoken->y(), description->y()) << "rows align at their tops";
        // The description begins right of the spoken label's last pixel column (x > x + width −
        // 1), so the two never overlap.
        EXPECT_GT(description->x(), spoken->x() + spoken->width() - 1);
    }
}

}  // namespace
}  // namespace padlark::voice_commands
