// The Voice page: the selected remote's voice typing settings, training speech recognition to the
// user's voice, the spoken commands, the setup prerequisites with buttons that fix them, and a
// live status. Everything is read from and written through the voice controller. What the system
// may change behind the page's back (the microphone, the helper's service) is re-read when the
// page is shown and whenever its window becomes active again, such as on coming back from the
// sound settings; everything else redraws on the controller's, the store's and the state's signals.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "services/helper_registration.h"
#include "services/voice_training_trainer.h"

namespace padlark::settings {
class SettingsStore;
}
namespace padlark::app {
class AppState;
}
namespace padlark::voice {
class VoiceController;
}
namespace padlark::voice_commands {
class CommandStore;
class CommandsSection;
}  // namespace padlark::voice_commands

namespace padlark::ui {

class CheckRow;
class FormSection;
class RemoteHeader;
class SwitchRow;
class VoiceTrainingDialog;

struct VoiceLocale {
    const char* id;
    const char* name;
};
inline constexpr VoiceLocale voiceLocales[] = {
    {"en-US", "English (US)"}, {"en-GB", "English (UK)"}, {"en-IN", "English (India)"}, {"en-AU", "English (Australia)"}};

class VoicePage final : public QWidget {
    Q_OBJECT
public:
    // training: what "Train your voice" runs on; without a trainer and a microphone the page
    // offers no training.
    VoicePage(padlark::voice::VoiceController& voice, padlark::app::AppState& state,
              padlark::settings::SettingsStore& store, padlark::voice_commands::CommandStore& commands,
              HelperRegistration& helper, VoiceTrainingServices training = {}, QWidget* parent = nullptr);

    // Registers the helper (the user approves at the polkit prompt), then refreshes.
    void enableHelper();
    // Re-reads the microphone's and the speech recogniser's state, tells the controller which
    // remotes are connected, and redraws. How many times it ran, for tests.
    void refresh();
    int refreshes() const { return refreshes_; }

    RemoteHeader* header() const { return header_; }
    SwitchRow* voiceSwitch() const { return enabled_; }
    QWidget* microphoneChoiceRow() const { return micChoiceRow_; }
    QComboBox* microphoneChoice() const { return micChoice_; }
    QWidget* microphoneFixedRow() const { return micFixedRow_; }
    QComboBox* languageChoice() const { return language_; }
    SwitchRow* punctuationSwitch() const { return punctuation_; }
    QLabel* footnote() const;
    padlark::voice_commands::CommandsSection* commandsSection() const { return commands_; }
    CheckRow* firstCheck() const { return firstCheck_; }
    CheckRow* speechCheck() const { return speechCheck_; }
    QLabel* helperMessage() const { return helperMessage_; }
    QLabel* statusTitle() const { return statusTitle_; }
    QLabel* statusWord() const { return statusWord_; }
    QWidget* lastTypedRow() const { return lastRow_; }
    QLabel* lastTyped() const { return lastText_; }
    QWidget* trainingRow() const { return trainingRow_; }
    QLabel* trainingState() const { return trainingState_; }
    QLabel* trainingError() const { return trainingError_; }
    QPushButton* trainButton() const { return trainButton_; }
    QPushButton* resetTrainingButton() const { return resetTraining_; }
    // The open training dialog or reset question, if any.
    VoiceTrainingDialog* trainingDialog() const;
    QMessageBox* resetTrainingQuestion() const { return resetQuestion_; }

    // Opens the training dialog for the selected remote's language.
    void openTraining();
    // Asks whether to forget the training; "Reset training" in the question removes it.
    void askResetTraining();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The page's parts, top to bottom; each adds itself to `form`.
    QWidget* makeHeading(QWidget* parent);
    void addSettingsSection(QWidget* form);
    QWidget* makeTrainingRow();
    void addTrainingSection(QWidget* form);
    void addSetupSection(QWidget* form);
    void addStatusSection(QWidget* form);
    void connectSignals();

    void sync();
    void syncMicrophoneRows(bool round, bool remote, const std::string& locale);
    void syncFootnote(bool round, bool remote);
    void syncHelperCheck();
    void syncMicrophoneCheck();
    void syncStatus(int pid, bool remote);
    void syncTraining();
    int selected() const;
    // The model training applies to for the selected remote's language; "" when none.
    std::string trainingModel() const;
    void resetTraining();

    padlark::voice::VoiceController& voice_;
    padlark::app::AppState& state_;
    padlark::settings::SettingsStore& store_;
    HelperRegistration& helper_;
    int refreshes_ = 0;

    RemoteHeader* header_ = nullptr;
    FormSection* main_ = nullptr;
    SwitchRow* enabled_ = nullptr;
    QWidget* micChoiceRow_ = nullptr;
    QComboBox* micChoice_ = nullptr;
    QWidget* micFixedRow_ = nullptr;
    QComboBox* language_ = nullptr;
    SwitchRow* punctuation_ = nullptr;
    padlark::voice_commands::CommandsSection* commands_ = nullptr;
    CheckRow* firstCheck_ = nullptr;
    // The sound settings were asked for and nothing could open them: the line says so.
    bool noSoundSettings_ = false;
    CheckRow* speechCheck_ = nullptr;
    QLabel* helperMessage_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusWord_ = nullptr;
    QWidget* lastRow_ = nullptr;
    QLabel* lastText_ = nullptr;

    VoiceTrainingServices training_;
    FormSection* trainingSection_ = nullptr;
    QWidget* trainingRow_ = nullptr;
    QLabel* trainingState_ = nullptr;
    QLabel* trainingError_ = nullptr;
    QPushButton* trainButton_ = nullptr;
    QPushButton* resetTraining_ = nullptr;
    QPointer<QDialog> trainingDialog_;
    QPointer<QMessageBox> resetQuestion_;
};

}  // namespace padlark::ui

namespace padlark::ui {

// Makes the Voice page on the collaborators the application chose (its voice controller,
// command store and helper registration).
using VoicePageFactory = std::function<VoicePage*(QWidget* parent)>;

// Builds the page the first time it is shown, so a window that never opens the page never
// starts the voice backends. Without a factory the place stays empty.
class VoicePageHost final : public QWidget {
    Q_OBJECT
public:
    explicit VoicePageHost(VoicePageFactory build, QWidget* parent = nullptr);
    VoicePage* page() const { return page_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    VoicePageFactory build_;
    VoicePage* page_ = nullptr;
};

}  // namespace padlark::ui
