/*
 * Runs a window-modal dialog that edits a "shell:" action and can try the command out. The
 * constructor lays out the field, the note, the hidden outcome and output views and the buttons.
 * It fills the field from the binding when the value has kPrefix, and keeps Save and Try enabled
 * only while the command is savable. Try starts one /bin/sh process at a time, held in trying_,
 * and a timer kills it after kTryLimitMs. The first handler to call showTry reads the output and
 * clears trying_, so later calls return early. Save writes kPrefix plus the raw command through
 * the binding and accepts.
 */
#include "action_views/shell_sheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::actions {

// Any character other than space or tab makes a command savable: "  \t " is refused, while " ls"
// passes and keeps its leading spaces.
bool ShellSheet::isSavable(std::string_view command) {
    return command.find_first_not_of(" \t") != std::string_view::npos;
}

ShellSheet::ShellSheet(settings::Binding<std::string> value, QWidget* parent)
    : QDialog(parent), value_(std::move(value)) {
    setWindowTitle(QStringLiteral("Shell Command"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    // SetFixedSize makes the dialog follow its contents, so showing outcome_ and output_ later
    // makes it taller.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(ui::symbolPixmap("terminal", QSize(18, 18), palette().color(QPalette::WindowText), devicePixelRatioF()));
    auto* heading = new QLabel(QStringLiteral("Run a shell command"), this);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    headingRow->addWidget(symbol);
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    column->addLayout(headingRow);

    field_ = new QLineEdit(this);
    field_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field_->setPlaceholderText(QStringLiteral("xdg-open https://example.org"));
    // 44 is the two 22-px side margins, so the field fills the column.
    field_->setFixedWidth(kWidth - 44);
    column->addWidget(field_);

    auto* note = new QLabel(QStringLiteral("Runs in the background each time the action fires."), this);
    QFont callout = note->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    note->setFont(callout);
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, ui::secondaryColor(palette()));
    note->setPalette(notePalette);
    note->setWordWrap(true);
    column->addWidget(note);

    outcome_ = new QLabel(this);
    outcome_->setWordWrap(true);
    outcome_->hide();
    column->addWidget(outcome_);
    output_ = new QPlainTextEdit(this);
    output_->setReadOnly(true);
    output_->setAccessibleName(QStringLiteral("Output of the try"));
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setFixedSize(kWidth - 44, 110);
    output_->hide();
    column->addWidget(output_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    try_ = new QPushButton(QStringLiteral("Try"), this);
    try_->setToolTip(QStringLiteral("Run the command now and show what it prints"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(try_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    const std::string current = value_.get ? value_.get() : std::string();
    // Any other kind of value leaves the field empty; the prefix itself is stripped, so "shell:ls"
    // fills in "ls".
    if (std::string_view(current).starts_with(kPrefix))
        field_->setText(QString::fromStdString(current.substr(kPrefix.size())));

    // Try is also disabled while a trial runs, and trying_ is non-null for exactly that span.
    auto refresh = [this] {
        save_->setEnabled(isSavable(command()));
        try_->setEnabled(isSavable(command()) && !trying_);
    };
    connect(field_, &QLineEdit::textChanged, this, refresh);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &ShellSheet::save);
    connect(try_, &QPushButton::clicked, this, &ShellSheet::tryCommand);
    // Run once so the buttons match the text filled in above.
    refresh();
    field_->setFocus(Qt::OtherFocusReason);
}

std::string ShellSheet::command() const { return field_->text().toStdString(); }

void ShellSheet::tryCommand() {
    const std::string typed = command();
    // Blank commands and overlapping trials are refused.
    if (!isSavable(typed) || trying_) return;
    // The same shell the action runs it with; output and errors together, as a terminal shows them.
    trying_ = new QProcess(this);
    trying_->setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is the null device, so a command that reads input gets end of file instead of
    // waiting.
    trying_->setStandardInputFile(QProcess::nullDevice());
    try_->setEnabled(false);
    outcome_->setText(QStringLiteral("Running…"));
    outcome_->show();
    output_->clear();
    // The timer is a child of the process, so it is deleted with it and cannot fire during a later
    // trial.
    auto* limit = new QTimer(trying_);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, trying_, [this] {
        // The property marks the kill as the sheet's own, so the finished handler reports a
        // timeout rather than an abnormal end.
        trying_->setProperty("stopped", true);
        trying_->kill();
    });
    connect(trying_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is reported here; other errors are left to the finished handler.
        if (error != QProcess::FailedToStart) return;
        showTry(QStringLiteral("The shell could not be started: ") + trying_->errorString(), true);
    });
    connect(trying_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        QString outcome;
        bool failed = true;
        // The stopped flag is checked first because a killed process also ends with CrashExit; 127
        // is the status sh gives for an unknown command.
        if (trying_->property("stopped").toBool())
            outcome = QStringLiteral("Stopped after %1 seconds. As an action it would keep running in the background.")
                          .arg(kTryLimitMs / 1000);
        else if (status == QProcess::CrashExit)
            outcome = QStringLiteral("The command ended abnormally.");
        else if (code == 127)
            outcome = QStringLiteral("Command not found (exit status 127).");
        else if (code != 0)
            outcome = QStringLiteral("Failed with exit status %1.").arg(code);
        else {
            outcome = QStringLiteral("Finished without errors.");
            failed = false;
        }
        showTry(outcome, failed);
    });
    // The command is passed as one argument to sh -c, so it is interpreted exactly as typed, pipes
    // and quotes included.
    trying_->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(typed)});
    limit->start(kTryLimitMs);
}

void ShellSheet::showTry(const QString& outcome, bool failed) {
    if (!trying_) return;
    // Merged channels make readAll return standard output and errors interleaved; the bytes are
    // decoded in the local 8-bit encoding.
    const QString printed = QString::fromLocal8Bit(trying_->readAll());
    // deleteLater, because showTry runs inside a signal of this same process.
    trying_->deleteLater();
    trying_ = nullptr;
    // In words, not in colour alone: the text reads the same to everyone.
    outcome_->setText(failed ? QStringLiteral("\u26A0 ") + outcome : outcome);
    output_->setPlainText(printed.isEmpty() ? QStringLiteral("(nothing printed)") : printed);
    output_->show();
    // Try is re-enabled against the text typed now, which may have changed during the trial.
    try_->setEnabled(isSavable(command()));
    emit tried();
}

void ShellSheet::save() {
    const std::string typed = command();
    if (!isSavable(typed)) return;
    // The command is stored as typed, with no trimming; with no setter nothing is stored, but the
    // dialog still accepts.
    if (value_.set) value_.set(std::string(kPrefix) + typed);
    accept();
}

}  // namespace padlark::actions
