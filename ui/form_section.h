// A section of a grouped form: an optional header, a rounded card holding rows separated by
// hairlines, and an optional footer. Disabling the section greys out every row in it.
#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/binding.h"

namespace padlark::ui {

class ToggleSwitch;
class SegmentedControl;

class FormSection final : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);

    // Adds a row to the card; the section takes ownership.
    void addRow(QWidget* row);
    // Puts a row (new, or one of this section's) at `index` among the rows.
    void insertRow(int index, QWidget* row);
    // The row's place among the rows, or -1.
    int indexOf(QWidget* row) const;
    // The rounded card; each row sits in it inside a holder that gives it the row insets, so
    // hiding or shrinking a row's holder takes the whole row out of the card.
    QWidget* card() const;
    QLabel* headerLabel() const { return header_; }
    QLabel* footerLabel() const { return footer_; }

private:
    class Card;
    QLabel* header_ = nullptr;
    QLabel* footer_ = nullptr;
    Card* card_ = nullptr;
};

// A label (one or more lines) at the left and a switch at the right, on a boolean binding.
class SwitchRow final : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, Binding<bool> value, const QString& subtitle = {}, QWidget* parent = nullptr);
    // A row whose label is an arbitrary widget (for instance text with a badge).
    SwitchRow(QWidget* label, Binding<bool> value, QWidget* parent = nullptr);

    void sync();
    ToggleSwitch* toggle() const { return switch_; }
    QString title() const { return title_; }

private:
    void build(QWidget* label);
    Binding<bool> value_;
    ToggleSwitch* switch_ = nullptr;
    QString title_;
};

// A label at the left and a segmented picker at the right, on a boolean binding: the first
// segment stands for true, the second for false.
class SegmentedRow final : public QWidget {
    Q_OBJECT
public:
    SegmentedRow(const QString& title, const QString& trueText, const QString& falseText, Binding<bool> value,
                 QWidget* parent = nullptr);

    void sync();
    SegmentedControl* control() const { return control_; }
    QString title() const { return title_; }

private:
    Binding<bool> value_;
    SegmentedControl* control_ = nullptr;
    QString title_;
};

// The badge beside an experimental feature's name.
QLabel* makeBadge(const QString& text, QWidget* parent = nullptr);

// A label in the secondary colour (fainter still while disabled), optionally in the callout font
// or in the font given.
QLabel* secondaryLabel(const QString& text, bool callout, QWidget* parent = nullptr);
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

}  // namespace padlark::ui
