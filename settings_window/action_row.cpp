#include "settings_window/action_row.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "actions/action_catalog.h"
#include "actions/action_titles.h"
#include "settings_window/symbols.h"
#include "settings_window/theme.h"

namespace padlark::ui {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

ActionPickerButton::ActionPickerButton(Binding<std::string> value, bool allowTap, QWidget* parent)
    : QToolButton(parent), value_(std::move(value)), allowTap_(allowTap) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMenu(new QMenu(this));
    connect(menu(), &QMenu::aboutToShow, this, &ActionPickerButton::rebuildMenu);
    sync();
}

void ActionPickerButton::sync() {
    const std::string current = value_.get ? value_.get() : std::string();
    setText(qs(padlark::actions::actionTitle(current)));
    const QColor color = secondaryColor(palette());
    setIcon(QIcon(symbolPixmap(padlark::actions::actionIcon(current), {16, 16}, color, devicePixelRatioF())));
    setToolTip(qs(current));
}

void ActionPickerButton::choose(const std::string& action) {
    if (value_.set) value_.set(action);
    sync();
}

void ActionPickerButton::rebuildMenu() {
    namespace a = padlark::actions;
    QMenu* m = menu();
    m->clear();
    const std::string current = value_.get ? value_.get() : std::string();
    auto add = [&](QMenu* into, std::string_view title, std::string_view value) {
        QAction* action = into->addAction(qs(title));
        action->setCheckable(true);
        action->setChecked(current == value);
        std::string v(value);
        connect(action, &QAction::triggered, this, [this, v] { choose(v); });
    };
    add(m, a::doNothingAction.title, a::doNothingAction.value);
    if (allowTap_) add(m, a::sameAsTapAction.title, a::sameAsTapAction.value);
    m->addSeparator();
    for (const a::ActionGroup& group : a::actionGroups()) {
        QMenu* sub = m->addMenu(qs(group.title));
        for (const a::ActionOption& option : group.options) add(sub, option.title, option.value);
    }
}

SymbolView::SymbolView(std::string_view symbol, QWidget* parent)
    : QWidget(parent), symbol_(symbol), emphasis_(this, 0, [this] { update(); }) {
    setFixedSize(22, 22);
}

void SymbolView::setHighlighted(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    if (isVisible()) emphasis_.animateTo(on ? 1 : 0, Motion::spring(0.15));
    else emphasis_.jumpTo(on ? 1 : 0);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = emphasis_.value();
    const double scale = 1.0 + 0.25 * t;
    const QColor from = secondaryColor(palette()), to = accentColor(palette());
    const double k = std::clamp(t, 0.0, 1.0);
    QColor color = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * k,
                                    from.greenF() + (to.greenF() - from.greenF()) * k,
                                    from.blueF() + (to.blueF() - from.blueF()) * k,
                                    from.alphaF() + (to.alphaF() - from.alphaF()) * k);
    const double s = 16 * scale;
    if (!isEnabled()) p.setOpacity(0.5);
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
    picker_ = new ActionPickerButton(std::move(value), allowTap, this);
    picker_->setAccessibleName(title);
    row->addWidget(picker_, 0, Qt::AlignVCenter);
}

void ActionRow::sync() { picker_->sync(); }

}  // namespace padlark::ui
