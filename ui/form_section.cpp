/*
 * Builds grouped form sections and the rows placed in them. FormSection stacks an optional header
 * label, a Card and an optional footer label. The Card wraps each row in a holder widget that
 * carries the row insets. The holders sit in a vertical layout whose 1-pixel spacing leaves room
 * for the hairlines the card paints. An event filter keeps each holder's visibility in step with
 * its row. SwitchRow and SegmentedRow tie a control to a Binding<bool>: the control writes through
 * `set`, and `sync` reads back through `get`.
 */
#include "ui/form_section.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QEvent>
#include <QPainter>

#include "ui/controls.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
// These insets serve as the holder margins and the hairlines' horizontal extent, and minus 2 they
// become the header and footer indent.
constexpr int kRowInsetX = 12;
constexpr int kRowInsetY = 8;
constexpr double kCardRadius = 8;
}  // namespace

class FormSection::Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        // The 1-pixel gap between holders is where paintEvent draws each hairline, at the holder's
        // top minus 0.5.
        layout_->setSpacing(1);  // the hairline between rows
    }
    // Moving a row that is already in the card counts `index` in the list before removal. The row
    // then lands just before the row that was at `index`: moving A in A,B,C to 2 gives B,A,C. A
    // row not yet in the card gets a new holder.
    void insert(int index, QWidget* row) {
        QWidget* holder = holderOf(row);
        if (holder) {
            const int current = layout_->indexOf(holder);
            if (current == index) return;
            layout_->removeWidget(holder);
            if (current < index) --index;
        } else {
            holder = new QWidget(this);
            auto* l = new QHBoxLayout(holder);
            l->setContentsMargins(kRowInsetX, kRowInsetY, kRowInsetX, kRowInsetY);
            l->addWidget(row);
            // The filter is installed once, when the holder is created, so moved rows are not
            // filtered twice.
            row->installEventFilter(this);
        }
        // Clamping turns a negative index into the first place and a too-large one into the last.
        layout_->insertWidget(std::clamp(index, 0, int(layout_->count())), holder);
        // isHidden reflects only an explicit hide of the row itself. A row hidden before insertion
        // therefore starts with a hidden holder.
        holder->setVisible(!row->isHidden());
    }
    int indexOf(QWidget* row) const {
        QWidget* holder = holderOf(row);
        return holder ? layout_->indexOf(holder) : -1;
    }
    int count() const { return layout_->count(); }

protected:
    // A hidden row takes its holder (its insets and the hairline above it) along: a card never
    // shows an empty row.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // These events fire only when the row itself is hidden or shown, not when an ancestor is.
        // Returning false still lets the row handle them.
        if (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent)
            if (QWidget* holder = holderOf(static_cast<QWidget*>(watched)))
                holder->setVisible(event->type() == QEvent::ShowToParent);
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        // The half-pixel inset puts the 1-pixel border pen on pixel centres, so it stays sharp.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(primaryColor(pal, isDark(pal) ? 0.12 : 0.09), 1));
        p.setBrush(groupBackground(pal));
        p.drawRoundedRect(r, kCardRadius, kCardRadius);
        // Hairlines only between rows on show: a hidden row (or one shrunk away while it leaves)
        // leaves no line behind.
        p.setPen(QPen(primaryColor(pal, 0.08), 1));
        bool first = true;
        for (int i = 0; i < layout_->count(); ++i) {
            QWidget* holder = layout_->itemAt(i)->widget();
            // Hidden or zero-height holders are skipped. The first visible one gets no line above
            // it, so the card never starts with a hairline.
            if (!holder || holder->isHidden() || holder->height() == 0) continue;
            if (!first) {
                // Half a pixel above the holder's top is the middle of the 1-pixel spacing gap.
                const double y = holder->geometry().top() - 0.5;
                p.drawLine(QPointF(kRowInsetX, y), QPointF(width() - kRowInsetX, y));
            }
            first = false;
        }
    }

private:
    // The holder of one of this card's rows, or null.
    QWidget* holderOf(QWidget* row) const {
        // A widget counts as one of this card's rows only if its parent is a direct child of this
        // card and also an item of its layout. Any other widget, including null, yields null and
        // so -1 from indexOf.
        QWidget* holder = row ? row->parentWidget() : nullptr;
        return holder && holder->parentWidget() == this && layout_->indexOf(holder) >= 0 ? holder : nullptr;
    }
    QVBoxLayout* layout_;
};

// Header and footer labels exist only for non-empty text, so headerLabel() and footerLabel() may
// return null.
FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        header_ = new QLabel(header, this);
        header_->setFont(headlineFont());
        header_->setContentsMargins(kRowInsetX - 2, 0, 0, 0);
        column->addWidget(header_);
    }
    card_ = new Card(this);
    column->addWidget(card_);
    if (!footer.isEmpty()) {
        footer_ = secondaryLabel(footer, true, this);
        footer_->setWordWrap(true);
        footer_->setContentsMargins(kRowInsetX - 2, 0, kRowInsetX - 2, 0);
        column->addWidget(footer_);
    }
}

// Appending means inserting at the current count.
void FormSection::addRow(QWidget* row) { card_->insert(card_->count(), row); }

void FormSection::insertRow(int index, QWidget* row) { card_->insert(index, row); }

int FormSection::indexOf(QWidget* row) const { return card_->indexOf(row); }

QWidget* FormSection::card() const { return card_; }

// Stacks the title and an optional secondary subtitle in a label widget, and both wrap on narrow
// widths.
SwitchRow::SwitchRow(const QString& title, Binding<bool> value, const QString& subtitle, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), title_(title) {
    auto* label = new QWidget(this);
    auto* lines = new QVBoxLayout(label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* first = new QLabel(title, label);
    first->setWordWrap(true);
    lines->addWidget(first);
    if (!subtitle.isEmpty()) {
        auto* second = secondaryLabel(subtitle, true, label);
        second->setWordWrap(true);
        lines->addWidget(second);
    }
    build(label);
}

SwitchRow::SwitchRow(QWidget* label, Binding<bool> value, QWidget* parent)
    : QWidget(parent), value_(std::move(value)) {
    label->setParent(this);
    // The row's title, which also becomes the switch's accessible name, is taken from the label
    // widget's objectName. It is empty if none was set.
    title_ = label->objectName();
    build(label);
}

void SwitchRow::build(QWidget* label) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(label, 1);
    switch_ = new ToggleSwitch(this);
    switch_->setAccessibleName(title_);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // Writes only when there is a setter and the value differs from what the getter reports. With
    // no getter it always writes.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (value_.set && (!value_.get || value_.get() != on)) value_.set(on);
    });
    sync();
}

// Without a getter the switch keeps its state. Signals are blocked while checking it, so reading
// the value does not echo a write back through `set`.
void SwitchRow::sync() {
    if (!value_.get) return;
    QSignalBlocker block(switch_);
    switch_->setChecked(value_.get());
}

SegmentedRow::SegmentedRow(const QString& title, const QString& trueText, const QString& falseText,
                           Binding<bool> value, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), title_(title) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new QLabel(title, this), 1);
    control_ = new SegmentedControl({trueText, falseText}, this);
    control_->setAccessibleName(title);
    row->addWidget(control_, 0, Qt::AlignVCenter);
    // Segment 0 means true and segment 1 means false.
    connect(control_, &SegmentedControl::activated, this, [this](int index) {
        if (value_.set) value_.set(index == 0);
    });
    sync();
}

void SegmentedRow::sync() {
    // setCurrent emits nothing, so no signal blocker is needed here.
    if (value_.get) control_->setCurrent(value_.get() ? 0 : 1);
}

// A small bold label with orange text on a 20%-alpha orange background, built from the same
// colour's components in a style sheet.
QLabel* makeBadge(const QString& text, QWidget* parent) {
    auto* badge = new QLabel(text, parent);
    QFont f = badge->font();
    f.setPointSizeF(7);
    f.setBold(true);
    badge->setFont(f);
    const QColor orange = tintColor(Tint::Orange);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,0.2);"
                                        " border-radius: 7px; padding: 2px 5px; }")
                             .arg(orange.name())
                             .arg(orange.red())
                             .arg(orange.green())
                             .arg(orange.blue()));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QLabel* secondaryLabel(const QString& text, bool callout, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (callout) label->setFont(calloutFont());
    // The palette is copied, adjusted by setSecondaryText, and set back on the label.
    QPalette pal = label->palette();
    setSecondaryText(pal);
    label->setPalette(pal);
    return label;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = secondaryLabel(text, false, parent);
    // This runs after the base overload, so the given font replaces the callout choice.
    label->setFont(font);
    return label;
}

}  // namespace padlark::ui
