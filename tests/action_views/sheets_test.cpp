// The two sheets on their own: recording through the window system's key path (so window
// shortcuts get their chance to steal a key first), and the shell sheet's enabling and saving.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

#include "action_views/shell_sheet.h"
#include "action_views/shortcut_recorder.h"
#include "action_views/shortcut_sheet.h"

namespace padlark::actions {
namespace {

// Holds a string that a sheet reads and writes through binding(), so a test can check the result
// afterwards. Both lambdas capture this, so a Held must stay where it is and outlive every sheet
// given its binding.
struct Held {
    std::string value;
    settings::Binding<std::string> binding() {
        return {[this] { return value; }, [this](const std::string& v) { value = v; }};
    }
};

class ShortcutSheetTest : public ::testing::Test {
protected:
    // The order matters. The owner is shown and exposed first, so the sheet has a visible parent.
    // The sheet must end up active, because press() delivers keys to the active window.
    void SetUp() override {
        owner_ = std::make_unique<QWidget>();
        owner_->resize(500, 300);
        owner_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
        // The sheet is owned by owner_ through Qt parenting, and stolen_ is owned by the sheet.
        // Both are deleted when owner_ is reset.
        sheet_ = new ShortcutSheet(held_.binding(), owner_.get());
        // A shortcut of the sheet's own window that must not fire while the recorder listens.
        stolen_ = new QAction(sheet_);
        // Ctrl+T is the same chord that later steps record. With WindowShortcut context it would
        // trigger whenever the sheet's window is active and the key reaches shortcut matching.
        stolen_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
        stolen_->setShortcutContext(Qt::WindowShortcut);
        sheet_->addAction(stolen_);
        sheet_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet_));
        sheet_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet_));
    }
    // Through the window system: shortcut matching runs before the widget sees the key.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Sending the key to the widget itself would skip shortcut matching. stolen_ could then
        // never fire, and the recording tests would prove nothing.
        QTest::keyClick(sheet_->windowHandle(), key, mods);
    }

    // Declared before owner_, so it is destroyed after owner_ has deleted the sheet whose binding
    // points at it.
    Held held_;
    std::unique_ptr<QWidget> owner_;
    QAction* stolen_ = nullptr;
    ShortcutSheet* sheet_ = nullptr;
};

// Right after SetUp, with no click at all, the recorder owns focus. The field shows the
// placeholder and Use stays disabled until a chord arrives.
TEST_F(ShortcutSheetTest, RecorderHasTheKeyboardAsSoonAsItIsShown) {
    EXPECT_TRUE(sheet_->recorder()->hasFocus());
    EXPECT_EQ(sheet_->fieldText(), "Waiting\u2026");
    EXPECT_TRUE(sheet_->fieldShowsPlaceholder());
    EXPECT_FALSE(sheet_->useButton()->isEnabled());
    EXPECT_EQ(sheet_->width(), ShortcutSheet::kWidth);
}

// Each step records one chord, then Record again resets the sheet for the next step. The chords
// include Ctrl+T, which belongs to stolen_, and keys a dialog normally uses: Tab moves focus,
// Return presses the default button, Escape closes.
TEST_F(ShortcutSheetTest, TheFirstChordIsRecordedEvenWhenItIsAShortcutOrAnEditingKey) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* captured;
        QString title;
    };
    const Step steps[] = {
        {Qt::Key_Dollar, Qt::ShiftModifier | Qt::MetaModifier, "key:shift+cmd+21", QStringLiteral("Shift+Ctrl+4")},
        {Qt::Key_T, Qt::ControlModifier, "key:ctrl+17", QStringLiteral("Ctrl+T")},
        {Qt::Key_F5, Qt::AltModifier | Qt::ControlModifier, "key:ctrl+alt+96", QStringLiteral("Ctrl+Alt+F5")},
        {Qt::Key_Tab, Qt::NoModifier, "key:48", QStringLiteral("Tab")},
        {Qt::Key_Return, Qt::NoModifier, "key:36", QStringLiteral("Enter")},
        {Qt::Key_Escape, Qt::ShiftModifier, "key:shift+53", QStringLiteral("Shift+Escape")},
    };
    // Counts stolen_'s triggers over every step, checked once after the loop.
    QSignalSpy fired(stolen_, &QAction::triggered);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.captured);
        ASSERT_TRUE(sheet_->recorder()->hasFocus());
        press(s.key, s.mods);
        EXPECT_EQ(sheet_->captured(), s.captured);
        EXPECT_EQ(sheet_->fieldText(), s.title);
        EXPECT_TRUE(sheet_->useButton()->isEnabled());
        EXPECT_TRUE(sheet_->isVisible()) << "the chord closed the sheet";
        // The recorder lets go, and Return now belongs to "Use Shortcut".
        EXPECT_FALSE(sheet_->recorder()->hasFocus());
        EXPECT_TRUE(sheet_->useButton()->hasFocus());
        // Record again must clear the capture, restore the placeholder, disable Use and hand focus
        // back to the recorder. The ASSERT at the top of the next iteration depends on that last
        // part.
        sheet_->recordAgainButton()->click();
        EXPECT_TRUE(sheet_->captured().empty());
        EXPECT_EQ(sheet_->fieldText(), "Waiting\u2026");
        EXPECT_FALSE(sheet_->useButton()->isEnabled());
    }
    EXPECT_EQ(fired.count(), 0) << "a window shortcut saw a recorded key";
    EXPECT_TRUE(held_.value.empty()) << "recording alone must not change the value";
}

// The fixture's sheet is reused for each case. held_ is reset, Record again drops the previous
// chord, and show() reopens a sheet that the previous case closed. Ctrl+T is then recorded, and
// the second key acts on the sheet: Return or Enter accepts and writes the chord, while Escape
// rejects and leaves "key:up".
TEST_F(ShortcutSheetTest, AfterTheChordTheKeyboardWorksTheSheet) {
    struct Case {
        const char* name;
        Qt::Key key;
        QDialog::DialogCode result;
        const char* value;
    };
    const Case cases[] = {
        {"Return uses the shortcut", Qt::Key_Return, QDialog::Accepted, "key:ctrl+17"},
        {"Enter uses the shortcut", Qt::Key_Enter, QDialog::Accepted, "key:ctrl+17"},
        {"Escape cancels", Qt::Key_Escape, QDialog::Rejected, "key:up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held_.value = "key:up";
        sheet_->recordAgainButton()->click();
        sheet_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet_));
        // Created after reopening, so the count covers only this case.
        QSignalSpy finished(sheet_, &QDialog::finished);
        press(Qt::Key_T, Qt::ControlModifier);
        press(c.key);
        // Exactly one finish: recording the chord must not close the sheet, only the second key
        // may.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        EXPECT_EQ(held_.value, c.value);
        EXPECT_FALSE(sheet_->isVisible());
    }
}

// With nothing recorded yet, a bare Escape cancels instead of being recorded. Shift+Escape, in the
// test above, is recorded.
TEST_F(ShortcutSheetTest, BareEscapeWhileWaitingCancels) {
    held_.value = "key:up";
    press(Qt::Key_Escape);
    EXPECT_FALSE(sheet_->isVisible());
    EXPECT_EQ(sheet_->result(), QDialog::Rejected);
    EXPECT_EQ(held_.value, "key:up");
    EXPECT_TRUE(sheet_->captured().empty());
}

// After a chord, focus is on Use. Three Tabs must reach all three buttons but never the recorder,
// and Tab itself must not replace the captured chord.
TEST_F(ShortcutSheetTest, TabAfterTheChordVisitsEveryButtonAndRecordsNothing) {
    press(Qt::Key_T, Qt::ControlModifier);
    QList<QWidget*> visited;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(sheet_->captured(), "key:ctrl+17");
    EXPECT_TRUE(visited.contains(sheet_->cancelButton()));
    EXPECT_TRUE(visited.contains(sheet_->recordAgainButton()));
    EXPECT_TRUE(visited.contains(sheet_->useButton()));
    EXPECT_FALSE(visited.contains(sheet_->recorder()));

    // "Record again" from the keyboard: Space on the button, then the next chord is recorded.
    while (QApplication::focusWidget() != sheet_->recordAgainButton()) press(Qt::Key_Tab);
    // Space activates the focused push button, as a click would, which gives the recorder focus
    // again.
    press(Qt::Key_Space);
    EXPECT_TRUE(sheet_->recorder()->hasFocus());
    // Return is now recorded as a chord instead of accepting, so the sheet stays open.
    press(Qt::Key_Return);
    EXPECT_EQ(sheet_->captured(), "key:36");
    EXPECT_TRUE(sheet_->isVisible());
}

// Modifier keys on their own are not a chord. Recording waits for a non-modifier key and then
// records the modifiers held with it.
TEST_F(ShortcutSheetTest, ModifierAloneRecordsNothing) {
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(sheet_->captured().empty());
    EXPECT_FALSE(sheet_->useButton()->isEnabled());
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sheet_->captured(), "key:ctrl+shift+0");
}

// Meta+Space is captured as "key:cmd+49". Clicking Use writes it through the binding and finishes
// with Accepted.
TEST_F(ShortcutSheetTest, UseShortcutWritesAndCloses) {
    held_.value = "key:up";
    press(Qt::Key_Space, Qt::MetaModifier);
    QSignalSpy finished(sheet_, &QDialog::finished);
    sheet_->useButton()->click();
    EXPECT_EQ(held_.value, "key:cmd+49");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
}

TEST_F(ShortcutSheetTest, CancelKeepsTheValue) {
    held_.value = "key:up";
    press(Qt::Key_Space, Qt::MetaModifier);
    sheet_->cancelButton()->click();
    EXPECT_EQ(held_.value, "key:up");
    EXPECT_FALSE(sheet_->isVisible());
}

// The key is sent straight to the recorder widget while another field holds focus. Nothing is
// recorded, so recording depends on focus and not just on which widget gets the event.
TEST_F(ShortcutSheetTest, RecorderOutOfFocusRecordsNothing) {
    auto* other = new QLineEdit(sheet_);
    other->show();
    other->setFocus();
    ASSERT_FALSE(sheet_->recorder()->hasFocus());
    QTest::keyClick(sheet_->recorder(), Qt::Key_A);
    EXPECT_TRUE(sheet_->captured().empty());
}

// Each test builds its own sheet on the stack, and that sheet is destroyed before the held_
// member.
class ShellSheetTest : public ::testing::Test {
protected:
    Held held_;
};

// Save is enabled only when the text has a non-blank character. Blank-only text of spaces or tabs
// disables it, while blanks around real text are allowed.
TEST_F(ShellSheetTest, SaveIsEnabledOnlyForACommandWithSomethingBesidesBlanks) {
    struct Case {
        QString typed;
        bool enabled;
    };
    const Case cases[] = {
        {QString(), false},          {QStringLiteral("   "), false}, {QStringLiteral("\t \t"), false},
        {QStringLiteral(" ls "), true}, {QStringLiteral("ls"), true},  {QStringLiteral("\tx"), true},
    };
    // The button state is checked right after each setText with no event processing, so it must
    // update synchronously.
    ShellSheet sheet(held_.binding());
    for (const Case& c : cases) {
        sheet.field()->setText(c.typed);
        EXPECT_EQ(sheet.saveButton()->isEnabled(), c.enabled) << c.typed.toStdString();
    }
}

TEST_F(ShellSheetTest, SavesTheCommandExactlyAsTyped) {
    held_.value = "key:up";
    ShellSheet sheet(held_.binding());
    sheet.show();
    // Typed key by key, leading and trailing spaces included.
    QTest::keyClicks(sheet.field(), " open -a Music ");
    sheet.saveButton()->click();
    // The prefix "shell:" is added with nothing trimmed: the leading space stays right after the
    // colon.
    EXPECT_EQ(held_.value, "shell: open -a Music ");
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// Return in the field obeys the same blank rule as Save. A blank command writes nothing and leaves
// the sheet open, while real text saves and closes.
TEST_F(ShellSheetTest, ReturnSavesButNotABlankCommand) {
    held_.value = "shell:ls";
    ShellSheet sheet(held_.binding());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.field()->setText("  ");
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(held_.value, "shell:ls");
    EXPECT_TRUE(sheet.isVisible());
    sheet.field()->setText("ls -l");
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(held_.value, "shell:ls -l");
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ShellSheetTest, CancelChangesNothing) {
    held_.value = "shell:ls";
    ShellSheet sheet(held_.binding());
    sheet.show();
    // Typed text is thrown away on Cancel.
    sheet.field()->setText("rm -rf /tmp/x");
    sheet.cancelButton()->click();
    EXPECT_EQ(held_.value, "shell:ls");
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// "Try" runs the command there and then and shows what it printed and how it ended; the value
// is not touched.
TEST_F(ShellSheetTest, TryShowsTheOutputAndHowTheCommandEnded) {
    // Each case runs a real command. It checks part of the printed output and part of the outcome
    // line, covering standard output, standard error with exit status 3, a missing program, and a
    // command that prints nothing.
    struct Case {
        const char* command;
        const char* printed;  // part of the output
        const char* outcome;  // part of the outcome line
    };
    const Case cases[] = {
        {"echo hello from padlark", "hello from padlark", "Finished without errors."},
        {"echo oops >&2; exit 3", "oops", "Failed with exit status 3."},
        {"padlark-no-such-program-here", "not found", "Command not found (exit status 127)."},
        {"true", "(nothing printed)", "Finished without errors."},
    };
    held_.value = "shell:ls";
    ShellSheet sheet(held_.binding());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sheet.field()->setText(QString::fromUtf8(c.command));
        ASSERT_TRUE(sheet.tryButton()->isEnabled());
        // A fresh spy per case, so wait() returns only for this run's signal.
        QSignalSpy tried(&sheet, &ShellSheet::tried);
        sheet.tryButton()->click();
        // The run is asynchronous. Try is disabled as soon as it is clicked and enabled again once
        // tried fires.
        EXPECT_FALSE(sheet.tryButton()->isEnabled());  // one try at a time
        // Waits up to the sheet's own time limit plus five seconds of margin.
        ASSERT_TRUE(tried.wait(ShellSheet::kTryLimitMs + 5000));
        EXPECT_TRUE(sheet.outputView()->toPlainText().contains(QString::fromUtf8(c.printed)))
            << sheet.outputView()->toPlainText().toStdString();
        EXPECT_TRUE(sheet.outcomeLabel()->text().contains(QString::fromUtf8(c.outcome)))
            << sheet.outcomeLabel()->text().toStdString();
        EXPECT_TRUE(sheet.tryButton()->isEnabled());
    }
    // No run changed the stored value, and Try follows the same blank rule as Save.
    EXPECT_EQ(held_.value, "shell:ls");
    sheet.field()->setText(QStringLiteral("  "));
    EXPECT_FALSE(sheet.tryButton()->isEnabled());
}

TEST_F(ShellSheetTest, Layout) {
    // Never shown: the fixed width and the default Save button already hold once the sheet is
    // built.
    ShellSheet sheet(held_.binding());
    EXPECT_EQ(sheet.width(), ShellSheet::kWidth);
    EXPECT_EQ(sheet.field()->placeholderText(), "xdg-open https://example.org");
    EXPECT_TRUE(sheet.saveButton()->isDefault());
}

}  // namespace
}  // namespace padlark::actions
