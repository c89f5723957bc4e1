/*
 * Draws the grouped-form pieces with QPainter from the widget's palette. A section stacks an
 * optional header, a Card and an optional footer in a column. Rows live in the card's own vertical
 * layout, which only insertRow fills and reorders, and the card paints hairlines between the rows
 * visible at paint time. The switch keeps a position from 0 to 1 that a QVariantAnimation moves on
 * each check change, and paintEvent takes the track colour and the knob's place from it.
 */
#include "voice_commands/commands_section_form.h"

#include <QPainter>
#include <QPainterPath>

#include "actions/action_picker_symbols.h"

namespace padlark::voice_commands {

namespace {

// Lightness above 128 counts as a light palette and gets lighter(104), 4% lighter; a dark window
// gets lighter(125), 25%, so the card still stands apart.
QColor cardColor(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // A card a little lighter than the window in light mode, a little lighter still in dark.
    return window.lightness() > 128 ? window.lighter(104) : window.lighter(125);
}

// Caption text: 92% of the label's font size, the secondary colour, wrapped, with 10 pixels at
// each side.
QLabel* smallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.92);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, actions::secondaryColor(label->palette()));
    label->setPalette(p);
    label->setWordWrap(true);
    label->setContentsMargins(10, 0, 10, 0);
    return label;
}

}  // namespace

class CommandsFormSection::Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, cardColor(palette()));
        p.setPen(QPen(actions::primaryColor(palette(), 0.08), 1));
        p.drawPath(shape);
        // Hairlines between visible rows, indented like the rows' text.
        const QList<QWidget*> rows = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        bool first = true;
        for (QWidget* row : rows) {
            // Hidden and zero-height rows get no hairline and do not count as the first row, so no
            // line is drawn above the top visible row.
            if (!row->isVisible() || row->height() == 0) continue;
            if (!first) {
                const double y = row->geometry().top() - 0.5;
                p.drawLine(QPointF(12, y), QPointF(width() - 12, y));
            }
            first = false;
        }
    }
};

CommandsFormSection::CommandsFormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        header_ = smallLabel(header, this);
        QFont f = header_->font();
        f.setWeight(QFont::DemiBold);
        header_->setFont(f);
        column->addWidget(header_);
    }
    card_ = new Card(this);
    rows_ = new QVBoxLayout(card_);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(1);
    column->addWidget(card_);
    if (!footer.isEmpty()) {
        footer_ = smallLabel(footer, this);
        column->addWidget(footer_);
    }
}

QWidget* CommandsFormSection::card() const { return card_; }

void CommandsFormSection::addRow(QWidget* row) { insertRow(rows_->count(), row); }

// When the row is already here, it is taken out first; if it sat before the target, the index
// drops by one because the removal shifted later rows up. With rows A, B, C, insertRow(2, A)
// leaves B, C, inserts at 1 and gives B, A, C. A new row is reparented to the card with the 12 by
// 7 margins that the hairline indent matches.
void CommandsFormSection::insertRow(int index, QWidget* row) {
    const int current = rows_->indexOf(row);
    if (current >= 0) {
        if (current == index) return;
        rows_->removeWidget(row);
        if (current < index) --index;
    } else {
        row->setParent(card_);
        row->setContentsMargins(12, 7, 12, 7);
    }
    rows_->insertWidget(index, row);
    row->show();
}

int CommandsFormSection::indexOf(QWidget* row) const { return rows_->indexOf(row); }

CommandsSwitch::CommandsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    knob_.setDuration(180);
    knob_.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame stores the animated value as the position and repaints.
    connect(&knob_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
}

// Reached when the state is set from code, such as setChecked; nextCheckState covers clicks, so
// both paths move the knob.
void CommandsSwitch::checkStateSet() {
    QAbstractButton::checkStateSet();
    slide();
}

void CommandsSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    slide();
}

// Stopping and restarting from the current position lets a second toggle mid-slide turn the knob
// around where it is. A hidden switch jumps straight to the end.
void CommandsSwitch::slide() {
    const double target = isChecked() ? 1.0 : 0.0;
    knob_.stop();
    if (!isVisible()) {
        position_ = target;
        update();
        return;
    }
    knob_.setStartValue(position_);
    knob_.setEndValue(target);
    knob_.start();
}

void CommandsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor off = actions::primaryColor(palette(), 0.18), on = actions::accentColor(palette());
    QColor fill;
    // Each channel is blended linearly from off to on; at position 0.5 it sits halfway between the
    // two colours.
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * position_, off.greenF() + (on.greenF() - off.greenF()) * position_,
                 off.blueF() + (on.blueF() - off.blueF()) * position_,
                 off.alphaF() + (on.alphaF() - off.alphaF()) * position_);
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the 34 by 20 size hint the track is 32 by 18, so d is 14 and x runs from 3 when off to 17
    // when on.
    const double d = track.height() - 4;
    const double x = track.left() + 2 + (track.width() - 4 - d) * position_;
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(245, 245, 245));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

}  // namespace padlark::voice_commands
