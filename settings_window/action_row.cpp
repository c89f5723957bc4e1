/*
 * A symbol widget draws its icon with a size and colour that follow an animated emphasis between 0
 * and 1. An action row places that symbol, the title and an ActionPicker side by side, and passes
 * the highlight and sync calls through to them.
 */
#include "settings_window/action_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::ui {

SymbolView::SymbolView(std::string_view symbol, QWidget* parent)
    : QWidget(parent), symbol_(symbol), emphasis_(this, 0, [this] { update(); }) {
    setFixedSize(22, 22);
}

void SymbolView::setHighlighted(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    // Only a visible symbol animates; a hidden one jumps straight to the end value, so it already
    // shows the right state when it appears.
    if (isVisible()) emphasis_.animateTo(on ? 1 : 0, Motion::spring(0.15));
    else emphasis_.jumpTo(on ? 1 : 0);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = emphasis_.value();
    // At full emphasis the symbol grows by a quarter, for example 16 px becomes 20 px.
    const double scale = 1.0 + 0.25 * t;
    const QColor from = secondaryColor(palette()), to = accentColor(palette());
    // The colour blend uses a clamped copy so each component stays within 0..1 even if the
    // animated value leaves that range; the scale above uses the raw value.
    const double k = std::clamp(t, 0.0, 1.0);
    QColor color = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * k,
                                    from.greenF() + (to.greenF() - from.greenF()) * k,
                                    from.blueF() + (to.blueF() - from.blueF()) * k,
                                    from.alphaF() + (to.alphaF() - from.alphaF()) * k);
    const double s = 16 * scale;
    if (!isEnabled()) p.setOpacity(0.5);
    // The symbol is centred on (11, 11), the middle of the fixed 22×22 widget: at s = 20 the rect
    // runs from 1 to 21.
    paintSymbol(p, QRectF(11 - s / 2, 11 - s / 2, s, s), symbol_, color);
}

ActionRow::ActionRow(std::string_view icon, const QString& title, Binding<std::string> value, bool allowTap,
                     QWidget* parent)
    : QWidget(parent), title_(title) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    symbol_ = new SymbolView(icon, this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addWidget(new QLabel(title, this), 1, Qt::AlignVCenter);
    picker_ = new padlark::actions::ActionPicker(std::move(value), allowTap, std::nullopt, this);
    picker_->setAccessibleName(title);
    row->addWidget(picker_, 0, Qt::AlignVCenter);
}

void ActionRow::sync() { picker_->sync(); }

}  // namespace padlark::ui
