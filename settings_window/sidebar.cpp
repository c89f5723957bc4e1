/*
 * Draws and drives the settings window's sidebar. Sidebar creates one SidebarRow for each entry of
 * allPages, in that order, in a fixed-width column. A row's click only asks the shared Nav to
 * change page; the highlight comes back through Nav's pageChanged signal into select, so the
 * highlighted row is whatever Nav's page is. Each row paints itself: a tinted background when
 * selected or pressed, the page's badge and title, and a focus ring. Keyboard users move between
 * sibling rows with Up and Down.
 */
#include "settings_window/sidebar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "settings_window/nav.h"
#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
// Side of the square badge in pixels; the row's height hint is this plus 10, giving 32.
constexpr double kBadge = 22;
constexpr double kBadgeRadius = 5.5;
constexpr double kRowRadius = 7;
}  // namespace

SidebarRow::SidebarRow(Page page, QWidget* parent) : QAbstractButton(parent), page_(page) {
    setText(pageTitle(page));
    setAccessibleName(pageTitle(page));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width of 170 is only a hint, since the row expands horizontally; the height stays fixed at
// kBadge + 10 = 32.
QSize SidebarRow::sizeHint() const { return {170, int(kBadge) + 10}; }

// Repaints only on a real change, so Sidebar::select can call this on every row after each page
// change at little cost.
void SidebarRow::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
}

void SidebarRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Any modifier other than the keypad flag passes the key on to the base class: keypad
            // Enter opens the page, but Shift+Return does not.
            if (event->modifiers() & ~Qt::KeypadModifier) break;
            click();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (event->modifiers()) break;
            // The neighbours are the parent's direct SidebarRow children in creation order, which
            // is the order Sidebar adds them in. At the first or last row the key is taken without
            // moving focus and without wrapping around.
            const auto rows = parentWidget()->findChildren<SidebarRow*>(Qt::FindDirectChildrenOnly);
            const qsizetype at = rows.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
            if (at >= 0 && at < rows.size()) rows.at(at)->setFocus(Qt::TabFocusReason);
            return;
        }
        default: break;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // A selected row is filled at 0.11 of the primary colour whether or not it is pressed; a
    // pressed row that is not selected gets the lighter 0.06.
    if (selected_ || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(primaryColor(pal, selected_ ? 0.11 : 0.06));
        p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    }
    // The badge: the page's symbol in white on a gradient of its tint.
    const QRectF badge(8, (height() - kBadge) / 2, kBadge, kBadge);
    const QColor tint = pageTint(page_);
    QLinearGradient gradient(badge.topLeft(), badge.bottomLeft());
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint.darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(badge, kBadgeRadius, kBadgeRadius);
    paintSymbol(p, badge.adjusted(5, 5, -5, -5), pageSymbol(page_), Qt::white);

    p.setPen(pal.color(QPalette::WindowText));
    QFont f = font();
    if (selected_) f.setWeight(QFont::Medium);
    p.setFont(f);
    // The title starts 9 px right of the badge and keeps 8 px clear of the right edge; when a row
    // is too narrow for that the rect is empty and no text is drawn.
    const QRectF text(badge.right() + 9, 0, width() - badge.right() - 9 - 8, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, text.isEmpty() ? QString() : this->text());

    // The focus ring is painted last, over the highlight, and inset by 1 px so the 2 px pen stays
    // inside the widget.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor(pal), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRowRadius, kRowRadius);
    }
}

Sidebar::Sidebar(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The window manager draws the title bar above: the rows start just below it.
    column->setContentsMargins(10, 14, 10, 12);
    column->setSpacing(2);
    for (Page page : allPages) {
        auto* row = new SidebarRow(page, this);
        // The click does not highlight the row itself: Nav's pageChanged comes back through
        // select, so the highlight stays right when the page is changed from elsewhere too.
        connect(row, &QAbstractButton::clicked, this, [page] { Nav::shared().setPage(page); });
        column->addWidget(row);
        rows_.push_back(row);
    }
    column->addStretch(1);
    connect(&Nav::shared(), &Nav::pageChanged, this, &Sidebar::select);
    // Nav may already be on a page before the sidebar exists, so the first highlight is taken from
    // its current page instead of waiting for a signal.
    select(Nav::shared().page());
}

void Sidebar::select(Page page) {
    for (SidebarRow* row : rows_) row->setSelected(row->page() == page);
}

void Sidebar::paintEvent(QPaintEvent*) {
    // The sidebar material: the window colour, a shade toward the text colour.
    QPainter p(this);
    const QPalette& pal = palette();
    QColor base = pal.color(QPalette::Window);
    // Dark palettes are shaded more (darker 118) than light ones (darker 104).
    p.fillRect(rect(), isDark(pal) ? base.darker(118) : base.darker(104));
}

}  // namespace padlark::ui
