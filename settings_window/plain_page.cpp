/*
 * Paints a placeholder page: a tinted, rounded badge with the page's symbol, the page title under
 * it, and a wrapped line saying the settings are not available yet. Everything is laid out
 * relative to the widget's current size on each paint.
 */
#include "settings_window/plain_page.h"

#include <QPainter>

#include "settings_window/symbols.h"
#include "settings_window/theme.h"

namespace padlark::ui {

PlainPage::PlainPage(Page page, QWidget* parent) : QWidget(parent), page_(page) {}

void PlainPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double badge = 54;
    // The 54-point badge is centred horizontally, with its top at 28% of the widget's height.
    const QRectF box(width() / 2.0 - badge / 2, height() * 0.28, badge, badge);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    // The tint is lightened at the top and darkened at the bottom, which gives the badge a slight
    // vertical sheen.
    gradient.setColorAt(0, pageTint(page_).lighter(118));
    gradient.setColorAt(1, pageTint(page_).darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(box, 13, 13);
    // The symbol is inset 13 points on every side, so it fills the middle 28 × 28 of the badge.
    paintSymbol(p, box.adjusted(13, 13, -13, -13), pageSymbol(page_), Qt::white);

    p.setPen(pal.color(QPalette::WindowText));
    p.setFont(titleFont());
    const QRectF title(0, box.bottom() + 14, width(), 36);
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop, pageTitle(page_));
    p.setPen(secondaryColor(pal));
    p.setFont(calloutFont());
    p.drawText(QRectF(40, title.bottom() + 2, width() - 80, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("These settings are not part of this version of Padlark yet."));
}

}  // namespace padlark::ui
