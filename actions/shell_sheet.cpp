/*
 * Builds the dialog that edits a shell-command action held in a bound setting: a heading, a
 * fixed-width monospace field for the command, a note, and Cancel and Save buttons. The
 * constructor fills the field from the bound value only when that value starts with kPrefix, and
 * it removes the prefix first. Each change to the text runs isSavable again to turn Save on or
 * off. Saving writes kPrefix plus the text exactly as typed through the binding's setter and then
 * accepts. Cancel rejects without writing anything.
 */
#include "actions/shell_sheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::actions {

// Returns true once any character is neither a space nor a tab. So "" and " \t " are refused,
// while " ls" is kept with its leading space. A newline counts as content.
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
    // SetFixedSize makes the dialog take the layout's size hint, so its height follows the wrapped
    // note.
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
    // The field fills the column between the 22-pixel margins on each side: 400 - 44 = 356.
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

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // A binding without a getter reads as empty. A value such as "shell:ls -l" shows "ls -l". Any
    // other value, including another kind of action, leaves the field blank.
    const std::string current = value_.get ? value_.get() : std::string();
    if (std::string_view(current).starts_with(kPrefix))
        field_->setText(QString::fromStdString(current.substr(kPrefix.size())));

    // Save follows the field's current text. The call below sets its first state for a filled or
    // empty field.
    auto refresh = [this] { save_->setEnabled(isSavable(command())); };
    connect(field_, &QLineEdit::textChanged, this, refresh);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &ShellSheet::save);
    refresh();
    field_->setFocus(Qt::OtherFocusReason);
}

std::string ShellSheet::command() const { return field_->text().toStdString(); }

void ShellSheet::save() {
    const std::string typed = command();
    // Checked again so that save() never writes a blank command, whatever fires the click.
    if (!isSavable(typed)) return;
    // Without a setter nothing is stored, but the dialog still closes as accepted.
    if (value_.set) value_.set(std::string(kPrefix) + typed);
    accept();
}

}  // namespace padlark::actions
