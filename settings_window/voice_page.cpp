/*
 * Builds the Voice Typing page for the selected remote and keeps it current. The constructor lays
 * out a scrolling column of heading, remote header, settings, training, voice commands, setup
 * checks and status, then connects signals and syncs once. Every edit goes through
 * VoiceController::update for the store's selected remote. The controller's and store's change
 * signals all lead to sync, which re-reads every row, so sync is where the page's visible state is
 * set. refresh also re-queries permissions and passes the connected remotes to the controller;
 * VoicePageHost builds the whole page only when it is first shown.
 */
#include "settings_window/voice_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/app_log.h"
#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "settings_window/notice_row.h"
#include "settings_window/remote_header.h"
#include "settings_window/voice_setup_checks.h"
#include "settings_window/voice_training_dialog.h"
#include "ui/form_section.h"
#include "ui/theme.h"
#include "voice/controller/voice_controller.h"
#include "voice_commands/command_store.h"
#include "commands_view/commands_section.h"

namespace padlark::ui {

namespace {
using padlark::voice::VoiceRemoteSettings;

// The label becomes the control's buddy, and the title becomes the control's accessible name only
// if it has none, so micChoice_ keeps the "Microphone" name it set itself. The control is
// reparented into the row, which then owns it.
QWidget* labelledRow(const QString& title, QWidget* control) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    // Screen readers name the control by its label (a drop-down's own name is its value).
    label->setBuddy(control);
    if (control->accessibleName().isEmpty()) control->setAccessibleName(title);
    l->addWidget(label, 1);
    control->setParent(row);
    l->addWidget(control);
    return row;
}

// Used when the computer's microphone is chosen on a remote whose own mic could send audio; the
// other local case has its own text in syncFootnote.
const QString kMacFootnote = QStringLiteral(
    "The remote's button starts and stops listening; the computer's microphone (or your headset) hears you. "
    "Set “Dictate” on a button in Buttons. Speech is recognised on this computer.");
}  // namespace

VoicePage::VoicePage(padlark::voice::VoiceController& voice, padlark::app::AppState& state,
                     padlark::settings::SettingsStore& store, padlark::voice_commands::CommandStore& commands,
                     HelperRegistration& helper, VoiceTrainingServices training, QWidget* parent)
    : QWidget(parent),
      voice_(voice),
      state_(state),
      store_(store),
      helper_(helper),
      training_(training) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    // The offsets add up to 0, so the content starts with no extra top margin.
    column->setContentsMargins(0, 22 - 28 + 6, 0, 0);  // the pane's own top padding is larger
    column->setSpacing(0);
    column->addWidget(makeHeading(content));

    header_ = new RemoteHeader(store, state, content);
    header_->setContentsMargins(20, 14, 20, 0);
    column->addWidget(header_);

    auto* form = new QWidget(content);
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(20, 18, 20, 20);
    f->setSpacing(18);
    column->addWidget(form);
    column->addStretch(1);
    scroll->setWidget(content);

    // The sections are added to form's layout in this order, which is the order on screen;
    // connectSignals and sync come last because sync reads widgets that every section creates.
    addSettingsSection(form);
    addTrainingSection(form);
    commands_ = new padlark::voice_commands::CommandsSection(commands, form);
    f->addWidget(commands_);
    addSetupSection(form);
    addStatusSection(form);
    connectSignals();
    sync();
}

QWidget* VoicePage::makeHeading(QWidget* parent) {
    auto* heading = new QWidget(parent);
    auto* h = new QVBoxLayout(heading);
    h->setContentsMargins(20, 0, 20, 0);
    h->setSpacing(6);
    h->addWidget(new SymbolLabel("waveform.circle.fill", 46, tintColor(Tint::Red), heading), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Voice Typing"), heading);
    QFont titleF = titleFont();
    titleF.setPointSizeF(titleF.pointSizeF() * 0.85);
    title->setFont(titleF);
    title->setAlignment(Qt::AlignHCenter);
    h->addWidget(title);
    auto* intro = secondaryLabel(QStringLiteral("Hold the mic button on the remote, speak, and let go.\nYour words "
                                                "are typed wherever the cursor is."),
                                 false, heading);
    intro->setAlignment(Qt::AlignHCenter);
    h->addWidget(intro);
    return heading;
}

// The selected remote's settings: on, microphone, language, punctuation.
void VoicePage::addSettingsSection(QWidget* form) {
    // selected() is called when an edit happens, not when the page is built, so each edit goes to
    // whichever remote is selected at that moment.
    auto change = [this](std::function<void(VoiceRemoteSettings&)> edit) { voice_.update(selected(), edit); };
    main_ = new FormSection({}, QStringLiteral(" "), form);
    enabled_ = new SwitchRow(QStringLiteral("Voice typing"),
                             {[this] { return voice_.settingsFor(selected()).enabled; },
                              [change](const bool& on) { change([on](VoiceRemoteSettings& s) { s.enabled = on; }); }});
    main_->addRow(enabled_);
    micChoice_ = new QComboBox;
    // The item data is the source id the controller stores, and the display text is only for the
    // user, so sync finds items by their data.
    micChoice_->addItem(QStringLiteral("This computer"), QString::fromLatin1(padlark::voice::kSourceMac));
    micChoice_->addItem(QStringLiteral("Remote (advanced)"), QString::fromLatin1(padlark::voice::kSourceRemote));
    micChoice_->setAccessibleName(QStringLiteral("Microphone"));
    // activated fires only on user choice, not when sync sets the index, so syncing the drop-downs
    // never writes a setting.
    connect(micChoice_, &QComboBox::activated, this, [this, change](int index) {
        const std::string source = micChoice_->itemData(index).toString().toStdString();
        change([source](VoiceRemoteSettings& s) { s.source = source; });
    });
    // There are two Microphone rows: syncMicrophoneRows shows this drop-down only where the
    // remote's mic can send audio, and the fixed "This computer" row below it otherwise.
    micChoiceRow_ = labelledRow(QStringLiteral("Microphone"), micChoice_);
    main_->addRow(micChoiceRow_);
    micFixedRow_ = labelledRow(QStringLiteral("Microphone"), secondaryLabel(QStringLiteral("This computer"), false));
    main_->addRow(micFixedRow_);
    language_ = new QComboBox;
    for (const VoiceLocale& locale : voiceLocales)
        language_->addItem(QString::fromLatin1(locale.name), QString::fromLatin1(locale.id));
    language_->setAccessibleName(QStringLiteral("Language"));
    connect(language_, &QComboBox::activated, this, [this, change](int index) {
        const std::string locale = language_->itemData(index).toString().toStdString();
        change([locale](VoiceRemoteSettings& s) { s.locale = locale; });
    });
    main_->addRow(labelledRow(QStringLiteral("Language"), language_));
    punctuation_ = new SwitchRow(
        QStringLiteral("Add punctuation automatically"),
        {[this] { return voice_.settingsFor(selected()).punctuation; },
         [change](const bool& on) { change([on](VoiceRemoteSettings& s) { s.punctuation = on; }); }});
    main_->addRow(punctuation_);
    form->layout()->addWidget(main_);
}

// Training the recogniser to the user's voice, for the selected remote's language.
QWidget* VoicePage::makeTrainingRow() {
    // trainingError_ starts hidden; only a failed reset shows it, and opening training hides it
    // again. Its text is red and selectable so the error can be copied.
    trainingRow_ = new QWidget;
    auto* t = new QHBoxLayout(trainingRow_);
    t->setContentsMargins(0, 0, 0, 0);
    auto* trainingText = new QVBoxLayout;
    trainingText->setSpacing(2);
    trainingText->addWidget(new QLabel(QStringLiteral("Train your voice"), trainingRow_));
    trainingState_ = secondaryLabel({}, true, trainingRow_);
    trainingState_->setWordWrap(true);
    trainingText->addWidget(trainingState_);
    trainingError_ = new QLabel(trainingRow_);
    trainingError_->setFont(calloutFont());
    trainingError_->setWordWrap(true);
    trainingError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette errorPalette = trainingError_->palette();
    errorPalette.setColor(QPalette::WindowText, tintColor(Tint::Red));
    trainingError_->setPalette(errorPalette);
    trainingError_->hide();
    trainingText->addWidget(trainingError_);
    t->addLayout(trainingText, 1);
    trainButton_ = new QPushButton(QStringLiteral("Train…"), trainingRow_);
    resetTraining_ = new QPushButton(QStringLiteral("Reset training"), trainingRow_);
    t->addWidget(trainButton_, 0, Qt::AlignTop);
    t->addWidget(resetTraining_, 0, Qt::AlignTop);
    connect(trainButton_, &QPushButton::clicked, this, &VoicePage::openTraining);
    connect(resetTraining_, &QPushButton::clicked, this, &VoicePage::askResetTraining);
    return trainingRow_;
}

void VoicePage::addTrainingSection(QWidget* form) {
    trainingSection_ = new FormSection({}, {}, form);
    trainingSection_->addRow(makeTrainingRow());
    form->layout()->addWidget(trainingSection_);
}

// What has to be allowed first: the microphone or the helper, and speech recognition.
void VoicePage::addSetupSection(QWidget* form) {
    // firstCheck_ is filled by sync as either the helper check or the microphone check, depending
    // on the selected source; speechCheck_ is shown for both.
    auto* setup = new FormSection(QStringLiteral("Setup"), {}, form);
    firstCheck_ = new CheckRow;
    speechCheck_ = new CheckRow;
    setup->addRow(firstCheck_);
    setup->addRow(speechCheck_);
    // Sits outside the Setup card and stays hidden until enabling the helper reports an error.
    helperMessage_ = secondaryLabel({}, true, form);
    helperMessage_->setWordWrap(true);
    helperMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    helperMessage_->setContentsMargins(10, 0, 10, 0);
    helperMessage_->hide();
    form->layout()->addWidget(setup);
    form->layout()->addWidget(helperMessage_);
}

// Whether it would work right now, and what was typed last.
void VoicePage::addStatusSection(QWidget* form) {
    auto* status = new FormSection(QStringLiteral("Status"), {}, form);
    auto* statusRow = new QWidget;
    auto* s = new QHBoxLayout(statusRow);
    s->setContentsMargins(0, 0, 0, 0);
    statusTitle_ = new QLabel(statusRow);
    statusWord_ = new QLabel(statusRow);
    s->addWidget(statusTitle_, 1);
    s->addWidget(statusWord_);
    status->addRow(statusRow);
    // syncStatus hides this row's holder in the card while nothing has been typed yet.
    lastRow_ = new QWidget;
    auto* l = new QHBoxLayout(lastRow_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(secondaryLabel(QStringLiteral("Last typed"), false, lastRow_));
    lastText_ = new QLabel(lastRow_);
    lastText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lastText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lastText_->setWordWrap(true);
    l->addWidget(lastText_, 1);
    status->addRow(lastRow_);
    form->layout()->addWidget(status);
}

void VoicePage::connectSignals() {
    using VC = padlark::voice::VoiceController;
    // Each of these controller signals, and the store's selection change, leads only to a full
    // sync and not to refresh.
    for (auto signal : {&VC::perRemoteChanged, &VC::lastResultChanged, &VC::connectedChanged, &VC::micAuthChanged,
                        &VC::speechAuthChanged})
        connect(&voice_, signal, this, &VoicePage::sync);
    connect(&store_, &padlark::settings::SettingsStore::selectedChanged, this, &VoicePage::sync);
    // A remote that connects or leaves changes what the controller listens for.
    connect(&state_, &padlark::app::AppState::connectedChanged, this, &VoicePage::refresh);
}

int VoicePage::selected() const { return store_.selected(); }

QLabel* VoicePage::footnote() const { return main_->footerLabel(); }

VoiceTrainingDialog* VoicePage::trainingDialog() const {
    // Null when no dialog is open or the stored object is not a VoiceTrainingDialog.
    return qobject_cast<VoiceTrainingDialog*>(trainingDialog_.data());
}

std::string VoicePage::trainingModel() const {
    // An empty string means training is unavailable: there is no trainer or microphone, or the
    // trainer returns no model for the selected remote's locale. Every caller treats empty as
    // "hide or do nothing".
    if (!training_.trainer || !training_.microphone) return {};
    return training_.trainer->modelFor(voice_.settingsFor(selected()).locale);
}

void VoicePage::openTraining() {
    const std::string model = trainingModel();
    if (model.empty()) return;
    // A second press brings the dialog already open to the front instead of opening another one.
    if (trainingDialog_) {
        trainingDialog_->raise();
        trainingDialog_->activateWindow();
        return;
    }
    trainingError_->hide();
    auto* dialog = new VoiceTrainingDialog(*training_.trainer, *training_.microphone, model,
                                           voice_.settingsFor(selected()).usesRemoteMic(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Whatever the result, closing the dialog runs sync, so the trained text and the Train/Train
    // Again… label are brought up to date.
    connect(dialog, &QDialog::finished, this, &VoicePage::sync);
    trainingDialog_ = dialog;
    dialog->open();
}

void VoicePage::askResetTraining() {
    // Does nothing when there is no model or the question is already on screen, so repeated
    // presses do not stack message boxes.
    if (trainingModel().empty() || (resetQuestion_ && resetQuestion_->isVisible())) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset voice training?"),
                                QStringLiteral("Reset voice training?"), QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral("Speech recognition forgets what it learned from your voice. You can "
                                           "train again at any time."));
    QPushButton* reset = box->addButton(QStringLiteral("Reset training"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Return does not erase the training; only the destructive
    // button leads to resetTraining.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton* clicked) {
        if (clicked == reset) resetTraining();
    });
    resetQuestion_ = box;
    box->open();
}

void VoicePage::resetTraining() {
    const std::string model = trainingModel();
    if (model.empty()) return;
    std::string error;
    // On success the error line is hidden and trainingChanged is called on the trainer for the
    // model. On failure the error stays visible until the next reset attempt or the next time
    // training is opened. sync runs in both cases.
    if (training_.trainer->resetTraining(model, &error)) {
        trainingError_->hide();
        training_.trainer->trainingChanged(model);
    } else {
        trainingError_->setText(QStringLiteral("Couldn't reset the training: ") + QString::fromStdString(error));
        trainingError_->show();
    }
    sync();
}

void VoicePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void VoicePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Each time the window becomes active while the page is visible, permissions and connections
    // are queried again.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) refresh();
}

void VoicePage::refresh() {
    ++refreshes_;
    voice_.refreshAuth();
    const QList<int>& connected = state_.connected();
    // The controller takes the connected remotes' ids as a std::vector, copied from the app
    // state's QList.
    voice_.remotesChanged(std::vector<int>(connected.begin(), connected.end()));
    sync();
}

void VoicePage::enableHelper() {
    helperMessage_->hide();
    // The helper may call back after the page has been deleted; the QPointer then goes null and
    // the callback does nothing.
    QPointer<VoicePage> self(this);
    helper_.enable([self](const QString& error) {
        if (!self) return;
        if (!error.isEmpty()) {
            padlark::app::appLog(QStringLiteral("Padlark helper: ") + error);
            self->helperMessage_->setText(error);
            self->helperMessage_->show();
        }
        // Approval is the polkit prompt the request just showed, so there is nothing else to
        // open here; a helper that is still not running keeps its "Allow…" button.
        self->refresh();
    });
}

void VoicePage::sync() {
    const int pid = selected();
    const VoiceRemoteSettings settings = voice_.settingsFor(pid);
    // round: whether this remote's own mic can send audio at all, which picks the drop-down or the
    // fixed row. remote: whether its settings choose that mic.
    const bool round = padlark::voice::VoiceController::remoteMicPossible(pid);
    const bool remote = settings.usesRemoteMic();

    enabled_->sync();
    punctuation_->sync();
    syncMicrophoneRows(round, remote, settings.locale);
    syncFootnote(round, remote);
    // The first check describes the helper when the remote's mic is in use, and the computer's
    // microphone otherwise.
    if (remote)
        syncHelperCheck();
    else
        syncMicrophoneCheck();
    // Speech recognition is needed for both sources; its Allow… button asks the controller to
    // request permission.
    speechCheck_->show(QStringLiteral("Speech Recognition"), QStringLiteral("Turns your voice into text, on this computer."),
                       voice_.speechAuth() == padlark::voice::SpeechAuth::authorized ? VoiceCheck::ok
                                                                                     : VoiceCheck::missing,
                       QStringLiteral("Allow…"), [this] { voice_.requestSpeech(); });
    syncStatus(pid, remote);
    syncTraining();
}

void VoicePage::syncMicrophoneRows(bool round, bool remote, const std::string& locale) {
    micChoiceRow_->setVisible(round);
    micFixedRow_->setVisible(!round);
    // Each row's holder in the card goes with it.
    micChoiceRow_->parentWidget()->setVisible(round);
    micFixedRow_->parentWidget()->setVisible(!round);
    // The item is looked up by source id; an id with no matching item gives -1, which leaves the
    // drop-down with no selection, and the same holds for a locale not in voiceLocales.
    micChoice_->setCurrentIndex(micChoice_->findData(QString::fromLatin1(remote ? padlark::voice::kSourceRemote
                                                                               : padlark::voice::kSourceMac)));
    language_->setCurrentIndex(language_->findData(QString::fromStdString(locale)));
}

void VoicePage::syncFootnote(bool round, bool remote) {
    // Three cases: the remote's own mic; the computer's mic on a remote whose mic could send
    // audio; the computer's mic on a remote whose mic cannot.
    if (remote)
        footnote()->setText(QStringLiteral("Uses this remote's own microphone. Needs the Padlark helper (below)."));
    else if (round)
        footnote()->setText(kMacFootnote);
    else
        footnote()->setText(QStringLiteral(
            "This remote's own microphone doesn't send audio to this computer, so its button starts and stops "
            "listening and the computer's microphone (or your headset) hears you. Set “Dictate” on a button in Buttons."));
}

void VoicePage::syncHelperCheck() {
    const VoiceCheck helper = helper_.state();
    // The button reads Allow… only when the helper needs approval and Enable… in every other
    // state; both call enableHelper.
    firstCheck_->show(QStringLiteral("Padlark helper"),
                      QStringLiteral("A small background helper. While you use the remote's mic it turns on "
                                     "Bluetooth logging, reads the voice from it, and turns it off again."),
                      helper, helper == VoiceCheck::needsApproval ? QStringLiteral("Allow…") : QStringLiteral("Enable…"),
                      [this] { enableHelper(); });
}

void VoicePage::syncMicrophoneCheck() {
    using padlark::voice::MicAuth;
    const MicAuth mic = voice_.micAuth();
    const bool refused = mic == MicAuth::denied || mic == MicAuth::restricted;
    // noSoundSettings_ is set when a press finds requestMic returning false, and cleared once the
    // mic is no longer refused. Example: denied, Sound Settings… pressed, requestMic false, so the
    // pavucontrol hint appears; once access is authorized the hint is gone.
    if (!refused) noSoundSettings_ = false;
    // What is wrong in plain words; there is no permission to grant on this system.
    QString detail = QStringLiteral("Padlark listens only while you hold the button.");
    if (mic == MicAuth::restricted)
        detail = QStringLiteral("No microphone found: the sound server (PipeWire or PulseAudio) isn't running or "
                                "has no input.");
    else if (mic == MicAuth::denied)
        detail = QStringLiteral("The sound server refuses Padlark access to the microphone.");
    if (refused && noSoundSettings_)
        detail += QStringLiteral(" No sound settings program is installed: choose the input in your desktop's "
                                 "settings, or install pavucontrol.");
    // Refused states (denied or restricted) offer Sound Settings…, and any other state that is not
    // authorized offers Allow…; both run requestMic and then sync.
    firstCheck_->show(QStringLiteral("Microphone"), detail, mic == MicAuth::authorized ? VoiceCheck::ok : VoiceCheck::missing,
                      refused ? QStringLiteral("Sound Settings…") : QStringLiteral("Allow…"), [this] {
                          noSoundSettings_ = !voice_.requestMic();
                          sync();
                      });
    // The helper's error message belongs to the helper check, so it is hidden while the computer's
    // microphone is in use.
    helperMessage_->hide();
}

void VoicePage::syncStatus(int pid, bool remote) {
    bool ready = false;
    QString word;
    if (remote) {
        statusTitle_->setText(QStringLiteral("Listening for the remote's microphone"));
        // For the remote's mic, ready is the controller's connected state; when it is not ready,
        // the text tells a remote that is connected to the computer ("Not ready") from one that is
        // not.
        ready = voice_.connected();
        word = ready ? QStringLiteral("Ready")
                     : (state_.connected().contains(pid) ? QStringLiteral("Not ready") : QStringLiteral("Not connected"));
    } else {
        statusTitle_->setText(QStringLiteral("Ready to listen"));
        // For the computer's mic, ready means the controller reports no setup problem for this
        // remote.
        ready = !voice_.setupProblem(pid).has_value();
        word = ready ? QStringLiteral("Ready") : QStringLiteral("Needs setup");
    }
    statusWord_->setText(word);
    QPalette pal = statusWord_->palette();
    // Green when ready; otherwise the secondary text colour taken from the page's palette.
    pal.setColor(QPalette::WindowText, ready ? tintColor(Tint::Green) : secondaryColor(palette()));
    statusWord_->setPalette(pal);

    const QString last = voice_.lastResult();
    lastText_->setText(last);
    // The row's holder in the card is hidden while the last result is empty.
    lastRow_->parentWidget()->setVisible(!last.isEmpty());
}

// Training adapts the embedded recogniser's model for the selected remote's language, so the row
// is there only when that recogniser has one.
void VoicePage::syncTraining() {
    const std::string model = trainingModel();
    trainingSection_->setVisible(!model.empty());
    if (model.empty()) return;
    const bool trained = training_.trainer->hasTraining(model);
    trainingState_->setText(trained ? QStringLiteral("Trained for your voice.")
                                    : QStringLiteral("Not trained. Read a few sentences aloud so speech "
                                                     "recognition learns how you speak."));
    // Reset only makes sense once trained, and the train button then reads Train Again….
    resetTraining_->setEnabled(trained);
    trainButton_->setText(trained ? QStringLiteral("Train Again…") : QStringLiteral("Train…"));
}

VoicePageHost::VoicePageHost(VoicePageFactory build, QWidget* parent) : QWidget(parent), build_(std::move(build)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void VoicePageHost::showEvent(QShowEvent* event) {
    // The page is built on the first show only and reused on later shows; with no factory the host
    // stays empty. It is added to the layout before the base showEvent runs.
    if (!page_ && build_) {
        page_ = build_(this);
        layout()->addWidget(page_);
    }
    QWidget::showEvent(event);
}

}  // namespace padlark::ui
