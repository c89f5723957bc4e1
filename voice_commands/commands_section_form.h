// The two pieces of grouped-form look the commands editor needs: a section (optional header, a
// rounded card whose rows are divided by hairlines, optional footer) and an on/off switch.
// Drawn from the palette, so light and dark desktops both look right.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidget>

namespace padlark::voice_commands {

class CommandsFormSection final : public QWidget {
    Q_OBJECT
public:
    explicit CommandsFormSection(const QString& header = {}, const QString& footer = {},
                                 QWidget* parent = nullptr);

    // Appends a row to the card (the section takes it); a hairline divides it from the row above.
    void addRow(QWidget* row);
    // Puts a row (new, or one of this section's) at `index` among the rows.
    void insertRow(int index, QWidget* row);
    // The row's place among the rows, or -1.
    int indexOf(QWidget* row) const;
    QWidget* card() const;
    QLabel* headerLabel() const { return header_; }
    QLabel* footerLabel() const { return footer_; }

private:
    class Card;
    QLabel* header_ = nullptr;
    QLabel* footer_ = nullptr;
    Card* card_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

class CommandsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommandsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slide();
    QVariantAnimation knob_;
    double position_ = 0;  // 0 off … 1 on
};

}  // namespace padlark::voice_commands
