// The Voice page on a voice controller with scripted services (microphone, speech recognition,
// helper socket) and a stand-in for the helper's system service: which rows it shows for each
// remote and microphone source, the setup checks and their buttons, and the status texts.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app_core/app_log.h"
#include "settings_window/notice_row.h"
#include "settings_window/voice_page.h"
#include "settings_window/voice_setup_checks.h"
#include "settings_window/voice_training_dialog.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/voice_controller_fixture.h"
#include "tests/support/voice_training_fakes.h"
#include "ui/controls.h"
#include "ui/form_section.h"
#include "ui/theme.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace padlark::testing {
namespace {

using padlark::ui::CheckRow;
using padlark::ui::VoiceCheck;
using padlark::ui::VoicePage;
using padlark::voice::MicAuth;
using padlark::voice::SpeechAuth;
using padlark::voice::VoiceRemoteSettings;

// Remote identifiers passed to storeSettings, setSelected and setConnected. kRound gets the
// microphone choice row; kFirstGen gets the read-only row.
constexpr int kRound = 788;     // may use its own microphone
constexpr int kFirstGen = 614;  // its microphone never reaches the computer

// Footnote and detail texts are compared whole, so any change to the page's wording breaks these
// tests.
const QString kRemoteFootnote = QStringLiteral("Uses this remote's own microphone. Needs the Padlark helper (below).");
const QString kMacFootnote = QStringLiteral(
    "The remote's button starts and stops listening; the computer's microphone (or your headset) hears you. "
    "Set “Dictate” on a button in Buttons. Speech is recognised on this computer.");
const QString kNoAudioFootnote = QStringLiteral(
    "This remote's own microphone doesn't send audio to this computer, so its button starts and stops listening "
    "and the computer's microphone (or your headset) hears you. Set “Dictate” on a button in Buttons.");
const QString kMicDetail = QStringLiteral("Padlark listens only while you hold the button.");
const QString kHelperDetail = QStringLiteral(
    "A small background helper. While you use the remote's mic it turns on Bluetooth logging, reads the voice from "
    "it, and turns it off again.");

// Helper registration double. state() returns current and counts reads. enable() only stores the
// callback, so the request stays open until the test calls finish; this lets the test check the
// page between the click and the system's answer.
class FakeRegistration final : public padlark::ui::HelperRegistration {
public:
    VoiceCheck state() override {
        ++stateReads;
        return current;
    }
    void enable(std::function<void(const QString&)> done) override {
        ++enables;
        pending = std::move(done);
    }
    // Ends the pending request as the system would: the unit now in `after`, or an error.
    void finish(VoiceCheck after, const QString& error = {}) {
        current = after;
        auto done = std::move(pending);
        pending = nullptr;
        done(error);
    }
    VoiceCheck current = VoiceCheck::missing;
    int stateReads = 0;
    int enables = 0;
    std::function<void(const QString&)> pending;
};

// One offscreen QApplication for the program, gone before the program's exit handlers run
// (Qt's own clean-up at exit would find it half torn down).
class QtEnvironment final : public ::testing::Environment {
public:
    // The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a caller's choice is
    // kept. argc_ and argv_ are members because QApplication requires both to stay valid for its
    // whole lifetime.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "voice_page_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation. gtest owns the environment and calls SetUp before the
// first test and TearDown after the last.
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Default settings except source. The tests use "mac" for the computer's microphone and "remote"
// for the remote's own.
VoiceRemoteSettings withSource(const char* source) {
    VoiceRemoteSettings s;
    s.source = source;
    return s;
}

// The page is constructed from *controller and *commands. TearDown therefore destroys the page
// before the base fixture's teardown, so the page never outlives them.
class VoicePageTest : public ControllerTest {
public:
    void TearDown() override {
        page_.reset();
        ControllerTest::TearDown();
    }

    // The remote is selected in the store before make() and before construction, so the page opens
    // showing it. Assigning page_ destroys any earlier page. Empty training services mean no
    // trainer is offered.
    VoicePage& page(int selected, padlark::ui::VoiceTrainingServices training = {}) {
        pages.store.setSelected(selected);
        make();
        page_ = std::make_unique<VoicePage>(*controller, pages.state, pages.store, *commands, registration, training);
        return *page_;
    }
    // trainer and trainingMic are passed by pointer. They are fixture members, so they outlive the
    // page.
    VoicePage& pageWithTraining(int selected) { return page(selected, {&trainer, &trainingMic}); }

    // Visibility is relative to the page, so a widget counts as shown even when the page window
    // itself is not on screen.
    bool shown(const QWidget* w) const { return w->isVisibleTo(page_.get()); }
    bool buttonShown(const CheckRow* row) const { return shown(row->button()); }
    // Reads the WindowText role of the status word's palette, where the page puts its tint.
    QColor statusColour() const { return page_->statusWord()->palette().color(QPalette::WindowText); }
    QColor secondary() const { return padlark::ui::secondaryColor(page_->palette()); }
    QColor green() const { return padlark::ui::tintColor(padlark::ui::Tint::Green); }

    padlark::test::PageFixture pages;
    FakeRegistration registration;
    FakeTrainer trainer;
    FakeMicrophone trainingMic;
    std::unique_ptr<VoicePage> page_;
};

// Each case pairs a remote and its stored source with the rows, footnote, first check and status
// title it must produce. The fourth case shows that a "remote" source is ignored for kFirstGen.
TEST_F(VoicePageTest, RowsAndFootnoteFollowTheRemoteAndItsSource) {
    struct Case {
        const char* name;
        int pid;
        const char* stored;
        bool choice;  // the choice row (round-pad) instead of the read-only "This computer"
        const QString& footnote;
        const char* firstCheck;
        const QString& firstDetail;
        const char* statusTitle;
    };
    const Case cases[] = {
        {"round-pad, computer mic", kRound, "mac", true, kMacFootnote, "Microphone", kMicDetail, "Ready to listen"},
        {"round-pad, own mic", kRound, "remote", true, kRemoteFootnote, "Padlark helper", kHelperDetail,
         "Listening for the remote's microphone"},
        {"first generation", kFirstGen, "mac", false, kNoAudioFootnote, "Microphone", kMicDetail, "Ready to listen"},
        // A first-generation remote stored with "remote" (edited by hand) still uses the computer.
        {"first generation set to its own mic", kFirstGen, "remote", false, kNoAudioFootnote, "Microphone",
         kMicDetail, "Ready to listen"},
    };
    // Each case destroys the page, then the controller, in that order, and stores settings before
    // page() runs make(). The fresh controller therefore starts from those settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_.reset();
        controller.reset();
        storeSettings(c.pid, withSource(c.stored));
        VoicePage& p = page(c.pid);
        EXPECT_EQ(shown(p.microphoneChoiceRow()), c.choice);
        EXPECT_EQ(shown(p.microphoneFixedRow()), !c.choice);
        // The choice combo's current text must follow the stored source: "remote" shows "Remote
        // (advanced)", anything else "This computer".
        if (c.choice) {
            EXPECT_EQ(p.microphoneChoice()->currentText(),
                      std::string_view(c.stored) == "remote" ? QStringLiteral("Remote (advanced)")
                                                             : QStringLiteral("This computer"));
        }
        EXPECT_EQ(p.footnote()->text(), c.footnote);
        EXPECT_EQ(p.firstCheck()->title(), QString::fromUtf8(c.firstCheck));
        EXPECT_EQ(p.firstCheck()->row()->detailLabel()->text(), c.firstDetail);
        EXPECT_EQ(p.speechCheck()->title(), QStringLiteral("Speech Recognition"));
        EXPECT_EQ(p.speechCheck()->row()->detailLabel()->text(),
                  QStringLiteral("Turns your voice into text, on this computer."));
        EXPECT_EQ(p.statusTitle()->text(), QString::fromUtf8(c.statusTitle));
    }
}

// Edits made through the controls must land in kRound's settings only; kFirstGen must still equal
// the defaults.
TEST_F(VoicePageTest, ControlsEditTheSelectedRemoteOnly) {
    VoicePage& p = page(kRound);
    QStringList languages;
    for (int i = 0; i < p.languageChoice()->count(); ++i) languages << p.languageChoice()->itemText(i);
    EXPECT_EQ(languages, (QStringList{"English (US)", "English (UK)", "English (India)", "English (Australia)"}));

    // Index 2 is the third entry, "English (India)", stored as locale "en-IN". Each switch click
    // turns its setting from the checked default to false.
    emit p.languageChoice()->activated(2);
    p.voiceSwitch()->toggle()->click();
    p.punctuationSwitch()->toggle()->click();
    const VoiceRemoteSettings round = controller->settingsFor(kRound);
    EXPECT_EQ(round.locale, "en-IN");
    EXPECT_FALSE(round.enabled);
    EXPECT_FALSE(round.punctuation);
    EXPECT_EQ(controller->settingsFor(kFirstGen), VoiceRemoteSettings{});

    // Picking the other remote in the header shows that remote's own settings.
    pages.store.setSelected(kFirstGen);
    EXPECT_EQ(p.languageChoice()->currentText(), QStringLiteral("English (US)"));
    EXPECT_TRUE(p.voiceSwitch()->toggle()->isChecked());
    EXPECT_TRUE(shown(p.microphoneFixedRow()));
    pages.store.setSelected(kRound);
    EXPECT_EQ(p.languageChoice()->currentText(), QStringLiteral("English (India)"));
    EXPECT_FALSE(p.voiceSwitch()->toggle()->isChecked());
}

// A socket listening at the controller's path lets the helper connection succeed. Registration set
// to ok makes the helper check pass.
TEST_F(VoicePageTest, ChoosingTheRemoteMicrophoneSwitchesEverythingAtOnce) {
    ListeningSocket helperSocket(socketPath());
    registration.current = VoiceCheck::ok;
    pages.state.setConnected({kRound});
    VoicePage& p = page(kRound);
    // setConnected is applied before the page exists, so this refresh is what passes the connected
    // remotes to the controller.
    p.refresh();  // the controller learns the connected remotes
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Ready"));

    // One activation changes the settings, footnote, first check and status title together.
    // Because kRound is already connected, the helper connection is made at once.
    emit p.microphoneChoice()->activated(p.microphoneChoice()->findText(QStringLiteral("Remote (advanced)")));
    EXPECT_TRUE(controller->settingsFor(kRound).usesRemoteMic());
    EXPECT_EQ(p.footnote()->text(), kRemoteFootnote);
    EXPECT_EQ(p.firstCheck()->title(), QStringLiteral("Padlark helper"));
    EXPECT_EQ(p.statusTitle()->text(), QStringLiteral("Listening for the remote's microphone"));
    // The helper connection is made for the connected remote right away.
    EXPECT_TRUE(controller->connected());
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(statusColour(), green());

    // Returning to the computer's microphone closes the helper connection and restores the
    // computer's footnote and Microphone check.
    emit p.microphoneChoice()->activated(p.microphoneChoice()->findText(QStringLiteral("This computer")));
    EXPECT_FALSE(controller->connected());
    EXPECT_EQ(p.footnote()->text(), kMacFootnote);
    EXPECT_EQ(p.firstCheck()->title(), QStringLiteral("Microphone"));
}

// Each registration state maps to a symbol and, except ok, a button. A button must be shown
// exactly when c.button is non-empty.
TEST_F(VoicePageTest, HelperRowShowsItsStateAndTheButtonThatFixesIt) {
    struct Case {
        VoiceCheck state;
        const char* symbol;
        const char* button;  // empty: no button
    };
    const Case cases[] = {
        {VoiceCheck::missing, "circle.dashed", "Enable…"},
        {VoiceCheck::needsApproval, "exclamationmark.circle.fill", "Allow…"},
        {VoiceCheck::ok, "checkmark.circle.fill", ""},
    };
    storeSettings(kRound, withSource("remote"));
    VoicePage& p = page(kRound);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        registration.current = c.state;
        p.refresh();  // re-read at every refresh
        CheckRow* row = p.firstCheck();
        EXPECT_EQ(row->state(), c.state);
        EXPECT_EQ(row->row()->symbol()->symbol(), c.symbol);
        EXPECT_EQ(buttonShown(row), *c.button != '\0');
        if (*c.button) {
            EXPECT_EQ(row->button()->text(), QString::fromUtf8(c.button));
        }
    }
    // After the loop the state is ok, hence green. needsApproval must then tint orange and missing
    // must use the secondary colour.
    EXPECT_EQ(p.firstCheck()->row()->symbol()->color(), green());
    registration.current = VoiceCheck::needsApproval;
    p.refresh();
    EXPECT_EQ(p.firstCheck()->row()->symbol()->color(), padlark::ui::tintColor(padlark::ui::Tint::Orange));
    registration.current = VoiceCheck::missing;
    p.refresh();
    EXPECT_EQ(p.firstCheck()->row()->symbol()->color(), secondary());
}

// The enable request stays pending until finish. refreshes() is sampled before finish, so the
// check shows that the answer causes exactly one redraw.
TEST_F(VoicePageTest, EnablingTheHelperRedrawsAndReportsAFailure) {
    storeSettings(kRound, withSource("remote"));
    VoicePage& p = page(kRound);
    ASSERT_EQ(p.firstCheck()->button()->text(), QStringLiteral("Enable…"));

    // Approved at the prompt: the row turns green at once.
    p.firstCheck()->button()->click();
    ASSERT_EQ(registration.enables, 1);
    const int refreshes = p.refreshes();
    registration.finish(VoiceCheck::ok);
    EXPECT_EQ(p.refreshes(), refreshes + 1);
    EXPECT_EQ(p.firstCheck()->state(), VoiceCheck::ok);
    EXPECT_FALSE(buttonShown(p.firstCheck()));
    EXPECT_FALSE(shown(p.helperMessage()));

    // Refused: the reason is logged and shown; the button stays.
    registration.current = VoiceCheck::missing;
    // Refreshing with missing brings the Enable… button back before the second click.
    p.refresh();
    QStringList logged;
    // The sink collects log lines only during the refused request. It is reset to nullptr
    // afterwards, so later logging never writes into logged once it goes out of scope.
    padlark::app::setAppLogSink([&](const QString& line) { logged << line; });
    p.firstCheck()->button()->click();
    registration.finish(VoiceCheck::missing, QStringLiteral("Not authorized"));
    padlark::app::setAppLogSink(nullptr);
    EXPECT_EQ(logged, QStringList{QStringLiteral("Padlark helper: Not authorized")});
    EXPECT_TRUE(shown(p.helperMessage()));
    EXPECT_EQ(p.helperMessage()->text(), QStringLiteral("Not authorized"));
    EXPECT_TRUE(buttonShown(p.firstCheck()));

    // Going back to the computer's microphone drops the helper's message.
    emit p.microphoneChoice()->activated(p.microphoneChoice()->findText(QStringLiteral("This computer")));
    EXPECT_FALSE(shown(p.helperMessage()));
}

// kFirstGen always uses the computer's microphone, so the first check is Microphone. Both
// authorisations start undetermined, giving two Allow… buttons and "Needs setup".
TEST_F(VoicePageTest, AuthorisationRowsAskAndTurnGreenWithTheAnswer) {
    mic.status = MicAuth::notDetermined;
    speech.status = SpeechAuth::notDetermined;
    VoicePage& p = page(kFirstGen);
    p.refresh();
    for (CheckRow* row : {p.firstCheck(), p.speechCheck()}) {
        EXPECT_EQ(row->state(), VoiceCheck::missing);
        EXPECT_EQ(row->row()->symbol()->symbol(), "circle.dashed");
        EXPECT_TRUE(buttonShown(row));
        EXPECT_EQ(row->button()->text(), QStringLiteral("Allow…"));
    }
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Needs setup"));
    EXPECT_EQ(statusColour(), secondary());

    // The status is set before pendingAnswer fires, so a page that re-reads the status on the
    // answer sees it authorised.
    p.firstCheck()->button()->click();
    ASSERT_EQ(mic.accessRequests, 1);
    mic.status = MicAuth::authorized;  // as the system now reports it
    mic.pendingAnswer(MicAuth::authorized);
    EXPECT_EQ(p.firstCheck()->state(), VoiceCheck::ok);
    EXPECT_FALSE(buttonShown(p.firstCheck()));
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Needs setup"));  // speech still missing

    // A denied answer leaves the speech row missing, so the overall status stays "Needs setup".
    p.speechCheck()->button()->click();
    ASSERT_EQ(speech.authRequests, 1);
    speech.status = SpeechAuth::denied;
    speech.pendingAnswer(SpeechAuth::denied);
    EXPECT_EQ(p.speechCheck()->state(), VoiceCheck::missing);
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Needs setup"));

    // Allowed later in the system's settings: the next refresh sees it.
    speech.status = SpeechAuth::authorized;
    p.refresh();
    EXPECT_EQ(p.speechCheck()->state(), VoiceCheck::ok);
    EXPECT_EQ(p.speechCheck()->row()->symbol()->color(), green());
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(statusColour(), green());

    // A microphone the sound server refuses: the button opens the sound settings instead of
    // asking again, and says on screen when there is nothing to open.
    mic.status = MicAuth::denied;
    // Denied changes the button to Sound Settings…. Clicking it opens the settings (settingsOpened
    // 1) without a new access request (accessRequests stays 1).
    p.refresh();
    EXPECT_EQ(p.firstCheck()->state(), VoiceCheck::missing);
    EXPECT_EQ(p.firstCheck()->button()->text(), QStringLiteral("Sound Settings…"));
    EXPECT_EQ(p.firstCheck()->row()->detailLabel()->text(),
              QStringLiteral("The sound server refuses Padlark access to the microphone."));
    p.firstCheck()->button()->click();
    EXPECT_EQ(mic.settingsOpened, 1);
    EXPECT_EQ(mic.accessRequests, 1);
    EXPECT_FALSE(p.firstCheck()->row()->detailLabel()->text().contains(QStringLiteral("No sound settings")));

    // With restricted the detail starts "No microphone found". With settingsOpen false the click
    // fails, and the page appends the "nothing to open" text, which survives the next refresh.
    mic.status = MicAuth::restricted;
    mic.settingsOpen = false;
    p.refresh();
    EXPECT_TRUE(p.firstCheck()->row()->detailLabel()->text().startsWith(QStringLiteral("No microphone found")));
    p.firstCheck()->button()->click();
    EXPECT_EQ(mic.settingsOpened, 2);
    EXPECT_TRUE(p.firstCheck()->row()->detailLabel()->text().contains(
        QStringLiteral("No sound settings program is installed")));
    p.refresh();  // still said after the next look at the microphone
    EXPECT_TRUE(p.firstCheck()->row()->detailLabel()->text().contains(
        QStringLiteral("No sound settings program is installed")));
}

// Remote microphone with the helper registered but no remote connected, so the status is "Not
// connected".
TEST_F(VoicePageTest, RemoteMicrophoneStatusSaysWhyItIsNotReady) {
    storeSettings(kRound, withSource("remote"));
    registration.current = VoiceCheck::ok;
    VoicePage& p = page(kRound);
    p.refresh();
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(statusColour(), secondary());

    // Connected remote but nothing listens on the helper's socket: the page tells the controller
    // as the remote connects.
    pages.state.setConnected({kRound});
    // setConnected alone triggers the connection attempt. With nothing listening it fails and the
    // status becomes "Not ready".
    EXPECT_FALSE(controller->connected());
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Not ready"));
    EXPECT_EQ(statusColour(), secondary());

    // The controller retries five seconds later; then the helper answers.
    ListeningSocket helperSocket(socketPath());
    // The socket now listens before the clock advances by the retry delay, so the retry succeeds
    // and the status turns green.
    advance(5000);
    EXPECT_TRUE(controller->connected());
    EXPECT_EQ(p.statusWord()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(statusColour(), green());
}

// The last-typed row stays hidden until a final result arrives: start() followed by
// speech.result(text, true).
TEST_F(VoicePageTest, LastTypedRowAppearsWithTheFirstUtterance) {
    VoicePage& p = page(kFirstGen);
    p.refresh();
    EXPECT_FALSE(shown(p.lastTypedRow()));
    controller->start(kFirstGen);
    speech.result("hello there", true);
    ASSERT_EQ(controller->lastResult(), QStringLiteral("hello there"));
    EXPECT_TRUE(shown(p.lastTypedRow()));
    EXPECT_EQ(p.lastTyped()->text(), QStringLiteral("hello there"));
    EXPECT_TRUE(p.lastTyped()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Needs real window activation, so the page is shown and waited for with qWaitForWindowActive. It
// is hidden at the end so it does not linger into later tests.
TEST_F(VoicePageTest, SystemStateIsReadAgainWhenShownAndWhenItsWindowIsActivatedAgain) {
    speech.status = SpeechAuth::notDetermined;
    VoicePage& p = page(kFirstGen);
    EXPECT_EQ(p.speechCheck()->state(), VoiceCheck::missing);

    // Allowed while the page was hidden: showing it reads the answer.
    speech.status = SpeechAuth::authorized;
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    EXPECT_EQ(p.speechCheck()->state(), VoiceCheck::ok);

    // Taken away in another window: coming back to the page's window reads it again.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    speech.status = SpeechAuth::denied;
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    EXPECT_EQ(p.speechCheck()->state(), VoiceCheck::missing);
    p.hide();
}

// The training row is shown only when trainer and microphone were handed in and the locale can be
// trained: en-US and en-GB yes, en-IN no.
TEST_F(VoicePageTest, TrainingIsOfferedOnlyWhereTheRecogniserCanBeTrained) {
    struct Case {
        const char* name;
        bool services;       // the application handed in a trainer and a microphone
        const char* locale;  // the selected remote's language
        bool shown;
    };
    const Case cases[] = {
        {"no trainer", false, "en-US", false},
        {"a language with a model", true, "en-US", true},
        {"another language on the same model", true, "en-GB", true},
        {"a language the recogniser cannot train", true, "en-IN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_.reset();
        controller.reset();
        VoiceRemoteSettings settings;
        settings.locale = c.locale;
        storeSettings(kFirstGen, settings);
        VoicePage& p = c.services ? pageWithTraining(kFirstGen) : page(kFirstGen);
        EXPECT_EQ(shown(p.trainingRow()), c.shown);
    }

    // On the last page (a language it cannot train), picking another language in the page shows
    // or hides the row at once.
    ASSERT_TRUE(page_);
    // The last case's page (en-IN, with services) is still alive. findData selects entries by
    // their locale data rather than their text.
    VoicePage& p = *page_;
    emit p.languageChoice()->activated(p.languageChoice()->findData(QStringLiteral("en-US")));
    EXPECT_TRUE(shown(p.trainingRow()));
    emit p.languageChoice()->activated(p.languageChoice()->findData(QStringLiteral("en-AU")));
    EXPECT_FALSE(shown(p.trainingRow()));
}

// The trainer keys training by lowercase locale, so "en-us" matches the default English (US).
// refresh() re-reads the trainer's state.
TEST_F(VoicePageTest, TrainingRowSaysWhetherTheVoiceIsTrainedAndResetFollows) {
    VoicePage& p = pageWithTraining(kFirstGen);
    EXPECT_TRUE(p.trainingState()->text().startsWith(QStringLiteral("Not trained.")));
    EXPECT_FALSE(p.resetTrainingButton()->isEnabled());
    EXPECT_EQ(p.trainButton()->text(), QStringLiteral("Train…"));
    EXPECT_EQ(p.resetTrainingButton()->text(), QStringLiteral("Reset training"));

    trainer.trained.insert("en-us");  // trained elsewhere (another window, an earlier run)
    p.refresh();
    EXPECT_EQ(p.trainingState()->text(), QStringLiteral("Trained for your voice."));
    EXPECT_TRUE(p.resetTrainingButton()->isEnabled());
    EXPECT_EQ(p.trainButton()->text(), QStringLiteral("Train Again…"));
}

// Returns the message box button whose text matches, or nullptr. The reset button is looked up by
// text rather than by a standard button role.
QPushButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// Clicking reset opens a question box. Cancel leaves resets at 0 and keeps the training.
TEST_F(VoicePageTest, ResetTrainingAsksFirstAndShowsWhyItFailed) {
    trainer.trained.insert("en-us");
    VoicePage& p = pageWithTraining(kFirstGen);

    // Cancelled: nothing happens.
    p.resetTrainingButton()->click();
    QMessageBox* question = p.resetTrainingQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), QStringLiteral("Reset voice training?"));
    question->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(trainer.resets, 0);
    EXPECT_TRUE(trainer.hasTraining("en-us"));

    // Refused by the system: the reason is shown and the training stays.
    trainer.resetError = "Permission denied";
    // With resetError set, the reset fails. The error is shown, the reset button stays enabled and
    // changedFor stays empty, so the recogniser is told nothing.
    p.resetTrainingButton()->click();
    question = p.resetTrainingQuestion();
    ASSERT_NE(question, nullptr);
    ASSERT_NE(buttonNamed(question, QStringLiteral("Reset training")), nullptr);
    buttonNamed(question, QStringLiteral("Reset training"))->click();
    EXPECT_EQ(trainer.resets, 1);
    EXPECT_TRUE(shown(p.trainingError()));
    EXPECT_EQ(p.trainingError()->text(), QStringLiteral("Couldn't reset the training: Permission denied"));
    EXPECT_TRUE(p.resetTrainingButton()->isEnabled());
    EXPECT_TRUE(trainer.changedFor.empty());

    // Done: the recogniser hears of it and the row says so.
    trainer.resetError.clear();
    // With the error cleared, the reset succeeds. The recogniser is told for "en-us", the error
    // hides and the row says "Not trained.".
    p.resetTrainingButton()->click();
    buttonNamed(p.resetTrainingQuestion(), QStringLiteral("Reset training"))->click();
    EXPECT_FALSE(trainer.hasTraining("en-us"));
    EXPECT_EQ(trainer.changedFor, std::vector<std::string>{"en-us"});
    EXPECT_FALSE(shown(p.trainingError()));
    EXPECT_TRUE(p.trainingState()->text().startsWith(QStringLiteral("Not trained.")));
    EXPECT_FALSE(p.resetTrainingButton()->isEnabled());
}

// kRound stored with the remote source, so the dialog shows its microphone note.
TEST_F(VoicePageTest, TrainingFromThePageReachesTheRecogniserAndTheRow) {
    storeSettings(kRound, withSource("remote"));
    VoicePage& p = pageWithTraining(kRound);
    p.trainButton()->click();
    padlark::ui::VoiceTrainingDialog* dialog = p.trainingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // This remote hears through its own microphone; the dialog says training does not.
    EXPECT_TRUE(dialog->microphoneNote()->isVisibleTo(dialog));

    padlark::ui::VoiceTrainingSession& session = dialog->session();
    // One second of speech-like audio at 16000 samples per second. Each take is record click,
    // audio fed to the sink, record click, repeated until takes reach count.
    const std::vector<float> speech = speechLike(16000, 1.0);
    while (session.takes() < session.count()) {
        dialog->recordButton()->click();
        ASSERT_NE(trainingMic.sink, nullptr);
        trainingMic.sink->onMicrophoneAudio(voice::PcmView{speech.data(), static_cast<int>(speech.size()), 16000},
                                            0.05f);
        dialog->recordButton()->click();
    }
    // The test polls with waitFor until the session reaches trained rather than checking right
    // after the click.
    dialog->adaptButton()->click();
    ASSERT_TRUE(waitFor([&] { return session.stage() == padlark::ui::VoiceTrainingSession::Stage::trained; }));
    EXPECT_EQ(trainer.changedFor, std::vector<std::string>{"en-us"});
    // Closing the dialog must leave the page row saying trained, with reset enabled.
    dialog->closeButton()->click();
    EXPECT_EQ(p.trainingState()->text(), QStringLiteral("Trained for your voice."));
    EXPECT_TRUE(p.resetTrainingButton()->isEnabled());
}

}  // namespace
}  // namespace padlark::testing
