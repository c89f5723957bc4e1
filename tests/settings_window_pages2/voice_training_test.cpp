// Voice training: the conversion of microphone audio to the recogniser's 16 kHz, the checks that
// turn a useless take away, and a session and its dialog on a scripted microphone and trainer
// (reading the prompts, adapting on a worker thread, failing, cancelling, closing mid-way).
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <memory>
#include <numbers>

#include "services/voice_training_audio.h"
#include "settings_window/voice_training_dialog.h"
#include "services/voice_training_model.h"
#include "tests/support/voice_controller_fakes.h"
#include "tests/support/voice_training_fakes.h"

// Lets gtest print a QString in a failed EXPECT_EQ as quoted UTF-8 text. It is declared at global
// scope, beside QString, so the printer can find it.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace padlark::testing {
namespace {

using ui::checkTake;
using ui::TakeProblem;
using ui::toTrainingAudio;
using ui::VoiceTrainingDialog;
using ui::VoiceTrainingSession;
using Stage = VoiceTrainingSession::Stage;

// Amplitude (full scale 1) of one frequency in 16 kHz samples, over the middle of the signal so
// the ends' partial kernels do not count.
double amplitudeAt(const std::vector<std::int16_t>& samples, double hz) {
    // Only the middle half is measured. For 16000 samples that is 4000 up to 12000, far from both
    // ends.
    const std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        // The phase is taken at kTrainingRate, so the samples are read as 16 kHz ones whatever
        // rate the tone was made at.
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / ui::kTrainingRate;
        re += samples[i] / 32767.0 * std::cos(phase);
        im += samples[i] / 32767.0 * std::sin(phase);
    }
    // This correlates against one frequency, like a single DFT bin. A sine of amplitude A over N
    // samples sums to about A·N/2 here, so doubling and dividing by N gives back A. A 0.5 tone
    // reads 0.5, and a missing one reads near 0.
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

// Each case makes one second of tone at the capture rate and converts it. It then checks the
// length and whether the tone kept its amplitude or vanished.
TEST(TrainingAudio, ConvertsEachCaptureRateTo16kHzKeepingSpeechAndDroppingWhatWouldFoldOver) {
    struct Case {
        int rate;
        double hz;        // a tone at this frequency, amplitude 0.5, one second
        double expected;  // its amplitude at 16 kHz: kept (0.5) or filtered out (0)
    };
    // Kept tones are all under 8 kHz, half of 16 kHz. The 22050 case uses 3000 Hz rather than
    // 1000. The three 0.0 cases lie above 8 kHz.
    const Case cases[] = {
        {48000, 1000, 0.5},  {44100, 1000, 0.5},  {16000, 1000, 0.5},  {22050, 3000, 0.5}, {8000, 1000, 0.5},
        // Above 8 kHz nothing may come through: taken sample by sample a 12 kHz tone would come
        // back at 4 kHz.
        {48000, 12000, 0.0}, {44100, 12000, 0.0}, {48000, 9500, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz input, " << c.hz << " Hz tone");
        const std::vector<float> in = tone(c.rate, 1.0, c.hz, 0.5);
        const std::vector<std::int16_t> out = toTrainingAudio(in.data(), in.size(), c.rate);
        // One second in must give 16000 samples out, give or take one for rounding at a rate that
        // does not divide evenly, such as 44100.
        EXPECT_NEAR(static_cast<double>(out.size()), 16000, 1);
        if (c.expected > 0) {
            EXPECT_NEAR(amplitudeAt(out, c.hz), c.expected, 0.01);
        } else {
            // 12000 Hz would fold to 4000 Hz and 9500 Hz to 6500 Hz. This is where an unfiltered
            // decimation would leave them.
            const double folded = ui::kTrainingRate - c.hz;  // where it would land below 8 kHz
            EXPECT_LT(amplitudeAt(out, folded), 0.005) << "folded to " << folded << " Hz";
            double energy = 0;
            // This sums the squares over the same middle half. Energy that landed at some other
            // frequency is caught too, not just at the folded one.
            for (std::size_t i = out.size() / 4; i < out.size() * 3 / 4; ++i) energy += std::pow(out[i] / 32767.0, 2);
            // Dividing by N/2, the count of middle samples, gives the RMS. It must stay under
            // 0.005 of full scale.
            EXPECT_LT(std::sqrt(energy / (out.size() / 2.0)), 0.005);
        }
    }
}

TEST(TrainingAudio, SixteenKilohertzSamplesAreScaledAndClippedOneForOne) {
    // The inputs cover zero, a quarter each way, full scale each way, and values past full scale
    // each way.
    const float in[] = {0.0f, 0.25f, -0.25f, 1.0f, -1.0f, 1.5f, -3.0f};
    const std::vector<std::int16_t> out = toTrainingAudio(in, std::size(in), 16000);
    // Scaling is by 32767 with rounding: 0.25 × 32767 = 8191.75 becomes 8192. Out-of-range input
    // clamps to ±32767, so -3.0 gives -32767, not -32768.
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 8192, -8192, 32767, -32767, 32767, -32767}));
}

TEST(TrainingAudio, ResampledLevelStaysSteadyUpToTheEnds) {
    // A constant level (the slowest "speech") must not sag where the filter runs out of input.
    const std::vector<float> in(48000, 0.5f);
    const std::vector<std::int16_t> out = toTrainingAudio(in.data(), in.size(), 48000);
    // 48000 in gives exactly 16000 out when the rate divides evenly.
    ASSERT_EQ(out.size(), 16000u);
    // The first two, the middle and the last sample must all sit near 0.5 × 32767 ≈ 16384. The
    // edges, where the filter has only part of its input, are included on purpose.
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, out.size() / 2, out.size() - 1})
        EXPECT_NEAR(out[i], 16384, 2) << "sample " << i;
}

// A zero or negative rate gives an empty result even with a sample present. So does a null pointer
// with a count of zero.
TEST(TrainingAudio, NoInputOrNoRateGivesNothing) {
    const float one[] = {0.5f};
    EXPECT_TRUE(toTrainingAudio(one, 1, 0).empty());
    EXPECT_TRUE(toTrainingAudio(one, 1, -48000).empty());
    // Here the pointer is null and the count is zero.
    EXPECT_TRUE(toTrainingAudio(nullptr, 0, 48000).empty());
}

// At 16000 the conversion is one sample for one, so checkTake sees the test's own samples, only
// scaled to 16-bit.
std::vector<std::int16_t> at16k(const std::vector<float>& samples) {
    return toTrainingAudio(samples.data(), samples.size(), 16000);
}

TEST(TrainingAudio, TakesThatCannotTeachAnythingAreNamed) {
    // This makes two seconds of a quiet 300 Hz tone at 0.012, too loud to count as silent.
    std::vector<float> burstInQuiet = tone(16000, 2.0, 300, 0.012);
    const std::vector<float> burst = speechLike(16000, 0.1);
    // A 0.1 s burst (1600 samples) of speech is placed half a second in. The take is long enough
    // and not silent, but holds too little speech.
    std::copy(burst.begin(), burst.end(), burstInQuiet.begin() + 8000);
    std::vector<float> briefClip = speechLike(16000, 1.5);
    // Sixty full-scale samples, unlike the single one in oneClick, must count as clipping. The
    // limit therefore lies somewhere between 1 and 60 samples in 1.5 s.
    for (std::size_t i = 4000; i < 4060; ++i) briefClip[i] = 1.0f;  // 60 samples of 24000: 0.25 %
    std::vector<float> oneClick = speechLike(16000, 1.5);
    oneClick[4000] = 1.0f;  // a single full-scale sample is not distortion

    struct Case {
        const char* name;
        std::vector<float> take;
        TakeProblem problem;
    };
    // Each problem has a case, alongside three acceptable takes that sit near its boundary: quiet,
    // a single click, and plain speech.
    const Case cases[] = {
        {"a spoken sentence", speechLike(16000, 2.0), TakeProblem::none},
        {"quiet but clear speech", speechLike(16000, 2.0, 0.06), TakeProblem::none},
        {"one full-scale click in speech", oneClick, TakeProblem::none},
        {"Stop pressed at once", speechLike(16000, 0.3), TakeProblem::tooShort},
        {"nothing at all", std::vector<float>(32000, 0.0f), TakeProblem::silent},
        {"a muted microphone's hiss", tone(16000, 2.0, 3000, 0.005), TakeProblem::silent},
        {"shouted into the microphone", speechLike(16000, 2.0, 3.0), TakeProblem::clipped},
        {"a moment of clipping", briefClip, TakeProblem::clipped},
        {"a cough in a quiet room", burstInQuiet, TakeProblem::littleSpeech},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each take goes through the 16 kHz path before it is judged.
        EXPECT_EQ(checkTake(at16k(c.take)), c.problem);
    }
}

// The fake trainer and microphone are shared by every session a test builds. Their counters and
// flags are what the tests read after a session ends.
class TrainingSessionTest : public ::testing::Test {
public:
    // Records one take of `samples` at the microphone's rate, in buffers of 1024.
    void take(VoiceTrainingSession& s, const std::vector<float>& samples, int rate = 48000) {
        // record() must start the fake microphone; otherwise the take is abandoned at once.
        s.record();
        ASSERT_TRUE(mic.running);
        // Buffers are fed only while the session still holds the microphone's sink. A session that
        // stopped by itself ends the loop early.
        for (std::size_t at = 0; at < samples.size() && mic.sink; at += 1024) {
            // The last buffer may be short. 1.2 s at 48 kHz is 57600 samples: 56 full buffers and
            // one of 256.
            const int frames = static_cast<int>(std::min<std::size_t>(1024, samples.size() - at));
            // Every buffer carries the same level of 0.05, the value the level meter shows.
            mic.sink->onMicrophoneAudio(voice::PcmView{samples.data() + at, frames, rate}, 0.05f);
        }
        // stop() is where the take is checked and either kept or turned away.
        s.stop();
    }
    void readAll(VoiceTrainingSession& s) {
        while (s.canRecord() && s.takes() < s.count()) take(s, speechLike(48000, 1.2));
        ASSERT_TRUE(s.canAdapt());
    }

    FakeTrainer trainer;
    FakeMicrophone mic;
};

TEST_F(TrainingSessionTest, ReadingThePromptsKeepsGoodTakesAndMovesOn) {
    VoiceTrainingSession s(trainer, mic, "en-us");
    // The fake trainer supplies three prompts, and the session starts on the first.
    EXPECT_EQ(s.position(), QStringLiteral("Prompt 1 of 3"));
    EXPECT_EQ(s.prompt(), QStringLiteral("the quick brown fox"));
    EXPECT_FALSE(s.canGoNext());
    EXPECT_FALSE(s.canAdapt());

    // A good take is kept and moves the session on to the next prompt.
    take(s, speechLike(48000, 1.2));
    EXPECT_FALSE(mic.running);
    EXPECT_EQ(s.stage(), Stage::reading);
    EXPECT_TRUE(s.hasTake(0));
    EXPECT_EQ(s.position(), QStringLiteral("Prompt 2 of 3"));
    EXPECT_EQ(s.prompt(), QStringLiteral("press enter"));
    EXPECT_FALSE(s.messageIsProblem());

    // Back to the first, a failed retake keeps the good one, then on again.
    s.back();
    EXPECT_EQ(s.current(), 0);
    // One second of silence at 48 kHz is turned away. The earlier good take for this prompt stays,
    // and the session stays on it.
    take(s, std::vector<float>(48000, 0.0f));
    EXPECT_TRUE(s.messageIsProblem());
    EXPECT_TRUE(s.hasTake(0));
    EXPECT_EQ(s.current(), 0);
    // Next is allowed because the current prompt already has a kept take.
    ASSERT_TRUE(s.canGoNext());
    s.next();
    EXPECT_EQ(s.current(), 1);

    take(s, speechLike(48000, 1.2));
    EXPECT_EQ(s.current(), 2);
    EXPECT_FALSE(s.canAdapt());
    take(s, speechLike(48000, 1.2));
    EXPECT_EQ(s.takes(), 3);
    EXPECT_TRUE(s.canAdapt());
    EXPECT_EQ(s.message(), QStringLiteral("Every prompt is recorded. Press Train to tune Padlark to your voice."));
    // Each microphone start was matched by a stop, so no take was left running.
    EXPECT_EQ(mic.starts, mic.stops);
}

TEST_F(TrainingSessionTest, ATakeThatIsTurnedAwaySaysWhyAndIsNotKept) {
    struct Case {
        const char* name;
        std::vector<float> take;
        const char* message;
    };
    // Two seconds of silence, speech at three times the normal level, and 0.2 s of speech at 48
    // kHz map to the silent, clipped and too-short messages.
    const Case cases[] = {
        {"silent", std::vector<float>(96000, 0.0f),
         "Nothing was heard. Check that the microphone is connected and not muted, then record again."},
        {"clipped", speechLike(48000, 1.5, 3.0),
         "The recording was too loud and got distorted. Move a little away from the microphone or turn its input "
         "level down, then record again."},
        {"too short", speechLike(48000, 0.2),
         "That was too short. Press Record, read the whole sentence, then press Stop."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session per case, so a failure in one case cannot leave a take or a prompt
        // position behind for the next.
        VoiceTrainingSession s(trainer, mic, "en-us");
        take(s, c.take);
        EXPECT_EQ(s.message(), QString::fromUtf8(c.message));
        EXPECT_TRUE(s.messageIsProblem());
        EXPECT_FALSE(s.hasTake(0));
        EXPECT_EQ(s.current(), 0);
        EXPECT_TRUE(s.canRecord());
    }
}

// The microphone's start error decides the wording. Connection refused or terminated means no
// sound server. Access denied means a refusal. Anything else is quoted after "could not start:".
TEST_F(TrainingSessionTest, AMicrophoneThatCannotStartIsExplainedInWords) {
    struct Case {
        const char* error;
        const char* starts;  // how the message begins
    };
    const Case cases[] = {
        {"no such source", "The microphone could not start: no such source"},
        {"Connection refused", "No sound server is running"},
        {"Connection terminated", "No sound server is running"},
        {"Access denied", "The sound server refused to share the microphone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        mic.startOk = false;
        mic.startError = c.error;
        VoiceTrainingSession s(trainer, mic, "en-us");
        s.record();
        // A failed start leaves the session reading, ready to try again.
        EXPECT_EQ(s.stage(), Stage::reading);
        EXPECT_TRUE(s.message().startsWith(QString::fromUtf8(c.starts))) << s.message().toStdString();
        EXPECT_TRUE(s.messageIsProblem());
    }
}

TEST_F(TrainingSessionTest, ATakeLeftRunningStopsByItselfAndIsKept) {
    VoiceTrainingSession s(trainer, mic, "en-us");
    const std::vector<float> second = speechLike(16000, 1.0);
    s.record();
    // This feeds one-second buffers at 16 kHz, up to 40 of them, while the sink is held. The
    // session stops the microphone by itself once a take reaches kMaxTakeSeconds.
    for (int i = 0; i < 40 && mic.sink; ++i)
        mic.sink->onMicrophoneAudio(voice::PcmView{second.data(), static_cast<int>(second.size()), 16000}, 0.05f);
    EXPECT_FALSE(mic.running);
    EXPECT_EQ(s.stage(), Stage::reading);
    ASSERT_TRUE(s.hasTake(0));
    // Two ordinary takes fill the remaining prompts so adaptation can run.
    take(s, speechLike(16000, 1.0), 16000);
    take(s, speechLike(16000, 1.0), 16000);
    ASSERT_TRUE(s.canAdapt());
    s.adapt();
    // adapt() returns at once, and the work runs on a worker thread. waitFor polls until that work
    // has ended.
    ASSERT_TRUE(waitFor([&] { return s.stage() != Stage::adapting; }));
    ASSERT_EQ(trainer.trainedOn.size(), 3u);
    // The runaway take is cut to exactly kMaxTakeSeconds × 16000 samples.
    EXPECT_EQ(trainer.trainedOn.front().audio16k.size(), static_cast<std::size_t>(ui::kMaxTakeSeconds * 16000));
}

TEST_F(TrainingSessionTest, AdaptingHandsEveryTakeToTheTrainerAndTellsTheRecogniser) {
    VoiceTrainingSession s(trainer, mic, "en-us");
    readAll(s);
    s.adapt();
    // The stage changes before adapt() returns, and recording is refused while the worker runs.
    EXPECT_EQ(s.stage(), Stage::adapting);
    EXPECT_FALSE(s.canRecord());
    ASSERT_TRUE(waitFor([&] { return s.stage() != Stage::adapting; }));
    EXPECT_EQ(s.stage(), Stage::trained);
    // The recogniser is told once, for the session's model.
    EXPECT_EQ(trainer.changedFor, std::vector<std::string>{"en-us"});
    EXPECT_TRUE(trainer.hasTraining("en-us"));
    EXPECT_EQ(trainer.trainedModel, "en-us");
    ASSERT_EQ(trainer.trainedOn.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Takes reach the trainer in prompt order, each paired with its prompt's text.
        EXPECT_EQ(trainer.trainedOn[i].text, trainer.promptList[i]);
        // 1.2 s at 48 kHz, handed on at 16 kHz.
        EXPECT_NEAR(static_cast<double>(trainer.trainedOn[i].audio16k.size()), 19200, 1);
    }
    EXPECT_EQ(s.message(),
              QStringLiteral("Padlark is now trained for your voice. It is used from the next thing you say."));
}

TEST_F(TrainingSessionTest, AFailedAdaptationSaysWhyChangesNothingAndCanBeRetried) {
    trainer.run = FakeTrainer::Run::fail;
    VoiceTrainingSession s(trainer, mic, "en-us");
    readAll(s);
    s.adapt();
    ASSERT_TRUE(waitFor([&] { return s.stage() != Stage::adapting; }));
    EXPECT_EQ(s.stage(), Stage::reading);
    // The trainer's error text follows "Training failed: ". The session returns to reading without
    // notifying the recogniser.
    EXPECT_EQ(s.message(), QStringLiteral("Training failed: the model has no mixture weights"));
    EXPECT_TRUE(s.messageIsProblem());
    EXPECT_TRUE(trainer.changedFor.empty());
    EXPECT_FALSE(trainer.hasTraining("en-us"));
    EXPECT_EQ(s.takes(), 3);  // the takes are still there for another try
    EXPECT_TRUE(s.canAdapt());
}

TEST_F(TrainingSessionTest, CancellingMidAdaptationStoresNothing) {
    trainer.run = FakeTrainer::Run::untilCancelled;
    VoiceTrainingSession s(trainer, mic, "en-us");
    readAll(s);
    s.adapt();
    // This waits until the worker has reported a step past "Starting".
    ASSERT_TRUE(waitFor([&] { return !s.adaptStep().isEmpty() && s.adaptStep() != QStringLiteral("Starting"); }));
    EXPECT_EQ(s.adaptStep(), QStringLiteral("Reading the recordings"));
    // That step comes with a fraction of 0.25.
    EXPECT_DOUBLE_EQ(s.adaptFraction(), 0.25);
    // cancel() sets cancelling at once. The stage only leaves adapting when the worker notices the
    // cancel and stops.
    s.cancel();
    EXPECT_TRUE(s.cancelling());
    ASSERT_TRUE(waitFor([&] { return s.stage() != Stage::adapting; }));
    EXPECT_TRUE(trainer.sawCancel);
    EXPECT_EQ(s.stage(), Stage::reading);
    // A cancel is reported as plain news, not as a problem, and the takes stay for a later try.
    EXPECT_EQ(s.message(), QStringLiteral("Training cancelled. Nothing was changed."));
    EXPECT_FALSE(s.messageIsProblem());
    EXPECT_TRUE(trainer.changedFor.empty());
    EXPECT_FALSE(trainer.hasTraining("en-us"));
    EXPECT_TRUE(s.canAdapt());
}

TEST_F(TrainingSessionTest, EndingTheSessionMidWayStopsTheMicrophoneAndTheAdaptation) {
    {
        VoiceTrainingSession s(trainer, mic, "en-us");
        s.record();
        ASSERT_TRUE(mic.running);
    }
    EXPECT_FALSE(mic.running);

    trainer.run = FakeTrainer::Run::untilCancelled;
    {
        VoiceTrainingSession s(trainer, mic, "en-us");
        readAll(s);
        s.adapt();
    }  // waits for the worker, which sees the cancel
    // Destroying the session mid-adaptation cancelled the worker before it could store anything.
    EXPECT_TRUE(trainer.sawCancel);
    EXPECT_TRUE(trainer.changedFor.empty());
    EXPECT_FALSE(trainer.hasTraining("en-us"));
}

// This adds a dialog over the same fakes. Tests call readAll on the dialog's own session.
class TrainingDialogTest : public TrainingSessionTest {
public:
    // Visibility is judged against the dialog, so a widget counts as shown even while the dialog
    // itself is hidden.
    bool shown(const QWidget* w) const { return w->isVisibleTo(dialog.get()); }
    std::unique_ptr<VoiceTrainingDialog> dialog;
};

TEST_F(TrainingDialogTest, ShowsThePromptItsPlaceAndTheButtonsThatApply) {
    // The last argument decides whether the microphone note appears. It is hidden here and shown
    // in the next test.
    dialog = std::make_unique<VoiceTrainingDialog>(trainer, mic, "en-us", false);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Train your voice"));
    EXPECT_FALSE(shown(dialog->microphoneNote()));
    EXPECT_EQ(dialog->position()->text(), QStringLiteral("Prompt 1 of 3"));
    EXPECT_EQ(dialog->prompt()->text(), QStringLiteral("the quick brown fox"));
    EXPECT_EQ(dialog->recordButton()->text(), QStringLiteral("Record"));
    EXPECT_FALSE(dialog->backButton()->isEnabled());
    EXPECT_FALSE(dialog->adaptButton()->isEnabled());
    EXPECT_FALSE(shown(dialog->adaptProgress()));

    // While recording, the Record button reads Stop.
    dialog->recordButton()->click();
    EXPECT_EQ(dialog->recordButton()->text(), QStringLiteral("Stop"));
    const std::vector<float> speech = speechLike(16000, 1.0);
    mic.sink->onMicrophoneAudio(voice::PcmView{speech.data(), static_cast<int>(speech.size()), 16000}, 0.05f);
    // One buffer reported at level 0.05 puts the meter at 45.
    EXPECT_EQ(dialog->levelMeter()->value(), 45);
    dialog->recordButton()->click();
    // Stopping resets the meter to 0. The kept take advances both the position text and the
    // progress bar, which counts kept takes out of 3.
    EXPECT_EQ(dialog->levelMeter()->value(), 0);
    EXPECT_EQ(dialog->position()->text(), QStringLiteral("Prompt 2 of 3"));
    EXPECT_EQ(dialog->promptProgress()->value(), 1);
    EXPECT_EQ(dialog->promptProgress()->maximum(), 3);

    dialog->backButton()->click();
    // On a prompt that already has a take, the button reads Record Again.
    EXPECT_EQ(dialog->recordButton()->text(), QStringLiteral("Record Again"));
    EXPECT_TRUE(dialog->nextButton()->isEnabled());

    // Stop at once: the reason is shown and the prompt stays.
    dialog->nextButton()->click();
    // Record then Stop with no audio in between gives a too-short take. The dialog shows why and
    // keeps the second prompt.
    dialog->recordButton()->click();
    dialog->recordButton()->click();
    EXPECT_EQ(dialog->position()->text(), QStringLiteral("Prompt 2 of 3"));
    EXPECT_EQ(dialog->message()->text(),
              QStringLiteral("That was too short. Press Record, read the whole sentence, then press Stop."));
}

TEST_F(TrainingDialogTest, SaysTheComputersMicrophoneIsUsedWhenTheRemoteHearsOtherwise) {
    dialog = std::make_unique<VoiceTrainingDialog>(trainer, mic, "en-us", true);
    EXPECT_TRUE(shown(dialog->microphoneNote()));
    EXPECT_EQ(dialog->microphoneNote()->text(),
              QStringLiteral("Training uses this computer's microphone, not the remote's."));
}

TEST_F(TrainingDialogTest, AdaptsWithProgressAndEndsWithDone) {
    dialog = std::make_unique<VoiceTrainingDialog>(trainer, mic, "en-us", false);
    readAll(dialog->session());
    ASSERT_TRUE(dialog->adaptButton()->isEnabled());
    dialog->adaptButton()->click();
    // While adapting, progress and Cancel show and Record is hidden.
    EXPECT_TRUE(shown(dialog->adaptProgress()));
    EXPECT_TRUE(shown(dialog->cancelButton()));
    EXPECT_FALSE(shown(dialog->recordButton()));
    ASSERT_TRUE(waitFor([&] { return dialog->session().stage() == Stage::trained; }));
    // Once trained, Close reads Done, Cancel goes, and the recogniser has been told once.
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Done"));
    EXPECT_FALSE(shown(dialog->cancelButton()));
    EXPECT_EQ(trainer.changedFor.size(), 1u);
}

TEST_F(TrainingDialogTest, ClosingWhileAdaptingCancelsAndClosesOnceStopped) {
    trainer.run = FakeTrainer::Run::untilCancelled;
    dialog = std::make_unique<VoiceTrainingDialog>(trainer, mic, "en-us", false);
    // The dialog is shown so that isVisible() below reflects a real close.
    dialog->show();
    readAll(dialog->session());
    dialog->adaptButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog->adaptStep()->text() == QStringLiteral("Reading the recordings"); }));
    // The fraction 0.25 appears as 250 on the progress bar.
    EXPECT_EQ(dialog->adaptProgress()->value(), 250);

    // Closing during adaptation asks the worker to cancel. The dialog stays open, says
    // "Cancelling…", and disables Cancel so it cannot be asked twice.
    dialog->closeButton()->click();
    // Still open while the worker stops, and not asking twice.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->adaptStep()->text(), QStringLiteral("Cancelling…"));
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    // The dialog closes by itself, as rejected, once the worker has stopped, and nothing has been
    // stored.
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(trainer.sawCancel);
    EXPECT_TRUE(trainer.changedFor.empty());
    EXPECT_FALSE(trainer.hasTraining("en-us"));
}

}  // namespace
}  // namespace padlark::testing
