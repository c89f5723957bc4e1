/*
 * Defines three small widgets. SymbolLabel paints a named symbol into its fixed square with
 * paintSymbol, using the palette's secondary colour when its colour is invalid and half opacity
 * when it is disabled. NoticeRow puts the symbol, a column holding the title and the detail, and
 * an optional trailing widget in one horizontal layout. ConnectionLabel switches between a green
 * tick with "Connected" and "Not connected" in the secondary colour.
 */
#include "settings_window/notice_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::ui {

SymbolLabel::SymbolLabel(std::string_view symbol, int size, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    setFixedSize(size, size);
}

void SymbolLabel::setSymbol(std::string_view symbol) {
    // Skips the repaint when the symbol is unchanged; setColor always repaints.
    if (symbol_ == symbol) return;
    symbol_ = std::string(symbol);
    update();
}

void SymbolLabel::setColor(QColor color) {
    color_ = color;
    update();
}

// Resolved on each call, so the fallback follows palette changes.
QColor SymbolLabel::color() const { return color_.isValid() ? color_ : secondaryColor(palette()); }

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.5);
    paintSymbol(p, QRectF(rect()), symbol_, color());
}

NoticeRow::NoticeRow(std::string_view symbol, int symbolSize, QColor color, const QString& title,
                     const QString& detail, int spacing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    symbol_ = new SymbolLabel(symbol, symbolSize, color, this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    title_ = new QLabel(title, this);
    QFont medium = title_->font();
    medium.setWeight(QFont::Medium);
    title_->setFont(medium);
    column->addWidget(title_);
    detail_ = secondaryLabel(detail, true, this);
    detail_->setWordWrap(true);
    column->addWidget(detail_);
    row->addLayout(column, 1);
}

void NoticeRow::setTrailing(QWidget* widget) {
    // Setting a new trailing widget deletes the previous one; passing null just removes it.
    if (trailing_) delete trailing_;
    trailing_ = widget;
    if (!widget) return;
    widget->setParent(this);
    // The cast relies on the constructor having set a QHBoxLayout. The widget is added after the
    // column, so it sits at the right edge.
    static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignTop);
}

ConnectionLabel::ConnectionLabel(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    icon_ = new SymbolLabel("checkmark.circle.fill", 14, tintColor(Tint::Green), this);
    text_ = new QLabel(this);
    text_->setFont(calloutFont());
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    // Setting true first makes setConnected(false) get past its early return and set the icon,
    // text and colour.
    connected_ = true;  // forces the first update
    setConnected(false);
}

void ConnectionLabel::setConnected(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    icon_->setVisible(connected);
    text_->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    QPalette pal = text_->palette();
    // The not-connected colour is taken from this widget's palette, not the label's.
    pal.setColor(QPalette::WindowText, connected ? tintColor(Tint::Green) : secondaryColor(palette()));
    text_->setPalette(pal);
}

}  // namespace padlark::ui
