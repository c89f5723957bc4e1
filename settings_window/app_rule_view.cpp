/*
 * Builds the editor for one per-app rule, with a header button that opens and closes the content.
 * Each rule slot gets an ActionPicker whose binding reads the rule's override from the store, or
 * the inherit value when there is none. Choosing the inherit value deletes the override instead of
 * storing it. sync() fetches the rule again from the store's selected rules and updates the
 * summary count. It also sets each picker's "Usual:" title from the profile's current action and
 * hides the slots the selected model does not have.
 */
#include "settings_window/app_rule_view.h"

#include <QHBoxLayout>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

#include "actions/action_catalog.h"
#include "action_views/action_picker.h"
#include "actions/action_titles.h"
#include "settings/remote_models.h"
#include "settings/settings_store.h"
#include "settings_window/notice_row.h"
#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

QString ruleSummary(std::size_t overrides) {
    // The count is the number of overridden keys in the rule: 0, 1 and 3 give the three wordings.
    if (overrides == 0) return QStringLiteral("No changes yet");
    if (overrides == 1) return QStringLiteral("1 action changed");
    return QString::number(overrides) + QStringLiteral(" actions changed");
}

namespace {
// The picker's value meaning "use the profile's action"; it is never written to the rule as an
// override.
constexpr std::string_view kUsual = padlark::actions::inheritValue;

QWidget* appIcon(const AppInfo& info, QWidget* parent) {
    // An app with no icon gets a dashed placeholder symbol of the same 28 px size.
    if (info.icon.isNull()) return new SymbolLabel("app.dashed", 28, {}, parent);
    auto* label = new QLabel(parent);
    label->setFixedSize(28, 28);
    // The pixmap is rendered at the label's device pixel ratio so it stays sharp on scaled
    // displays.
    label->setPixmap(info.icon.pixmap(QSize(28, 28), label->devicePixelRatioF()));
    label->setScaledContents(true);
    return label;
}

// A clickable row that draws nothing but a focus frame, so the labels in it keep their own
// colours: a style sheet on a button would restyle every label inside it, and a button's roles
// (Button, ButtonText) would make them draw in the button text colour instead of WindowText.
class HeaderButton final : public QAbstractButton {
public:
    HeaderButton() {
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
    }
    // The size comes from the layout of the labels inside, because QAbstractButton's own hint
    // knows nothing of them.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is drawn unless the button has focus; then only the style's focus frame is
        // drawn.
        if (!hasFocus()) return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
};
}  // namespace

AppRuleView::AppRuleView(padlark::settings::SettingsStore& store, padlark::settings::AppRule rule, AppInfo info,
                         QWidget* parent)
    : QWidget(parent), store_(store), rule_(std::move(rule)), info_(std::move(info)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new FormSection({}, {}, this);
    outer->addWidget(section);

    // The label: the whole row opens and closes the editor.
    disclosure_ = new HeaderButton;
    disclosure_->setFocusPolicy(Qt::StrongFocus);
    disclosure_->setCursor(Qt::PointingHandCursor);
    disclosure_->setAccessibleName(info_.name);
    auto* label = new QHBoxLayout(disclosure_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(10);
    chevron_ = new SymbolLabel("chevron.right", 12, {}, disclosure_);
    label->addWidget(chevron_, 0, Qt::AlignVCenter);
    label->addWidget(appIcon(info_, disclosure_), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    name_ = new QLabel(info_.name, disclosure_);
    summary_ = secondaryLabel({}, true, disclosure_);
    names->addWidget(name_);
    names->addWidget(summary_);
    label->addLayout(names, 1);
    disclosure_->setMinimumHeight(36);
    // The labels let mouse events pass through so that a click anywhere on the row reaches the
    // button.
    for (QLabel* l : {name_, summary_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each click flips the open state.
    connect(disclosure_, &QPushButton::clicked, this, [this] { setOpen(!open_); });
    section->addRow(disclosure_);

    content_ = new QWidget;
    auto* rows = new QVBoxLayout(content_);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    for (const padlark::settings::RuleSlot& slot : padlark::settings::ruleSlots) {
        auto* line = new QWidget(content_);  // hidden for a button the selected model lacks
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* frame = new QWidget(content_);
        frame->setFixedWidth(22);
        auto* f = new QHBoxLayout(frame);
        f->setContentsMargins(0, 0, 0, 0);
        f->addWidget(new SymbolLabel(slot.symbol, 16, {}, frame), 0, Qt::AlignCenter);
        row->addWidget(frame);
        row->addWidget(new QLabel(QString::fromUtf8(slot.title.data(), qsizetype(slot.title.size())), content_), 1);
        const std::string key(slot.key);
        padlark::settings::Binding<std::string> binding{
            [this, key] { return store_.ruleValue(rule_.id, key).value_or(std::string(kUsual)); },
            [this, key](const std::string& value) {
                // Choosing the inherit value removes the key from the rule, which lowers the count
                // the summary shows.
                if (value == kUsual) store_.setRuleValue(rule_.id, key, std::nullopt);
                else store_.setRuleValue(rule_.id, key, value);
            }};
        // Only the "button_click" slot offers a tap action.
        auto* picker = new padlark::actions::ActionPicker(std::move(binding), key == "button_click", QString(), content_);
        picker->setAccessibleName(QString::fromUtf8(slot.title.data(), qsizetype(slot.title.size())));
        row->addWidget(picker);
        rows->addWidget(line);
        pickers_.push_back(picker);
        slotLines_.push_back(line);
    }
    auto* last = new QHBoxLayout;
    last->addStretch(1);
    remove_ = new QPushButton(QStringLiteral("Remove ") + info_.name, content_);
    QPalette pal = remove_->palette();
    pal.setColor(QPalette::ButtonText, tintColor(Tint::Red));
    remove_->setPalette(pal);
    connect(remove_, &QPushButton::clicked, this, [this] {
        const std::string id = rule_.id;  // the store's signal may delete this view
        store_.removeRule(id);
    });
    last->addWidget(remove_);
    rows->addLayout(last);
    section->addRow(content_);
    // This hides the widget that holds content_ once addRow has run, the same one setOpen shows
    // and hides.
    content_->parentWidget()->setVisible(false);  // starts collapsed
    sync();
}

void AppRuleView::setOpen(bool open) {
    // Repeating the current state changes neither the chevron nor the visibility.
    if (open == open_) return;
    open_ = open;
    chevron_->setSymbol(open ? "chevron.down" : "chevron.right");
    content_->parentWidget()->setVisible(open);
}

void AppRuleView::sync() {
    // The rule is found by id among the selected remote's rules; if it is not there, the previous
    // copy stays in rule_.
    for (const padlark::settings::AppRule& r : store_.selectedRules())
        if (r.id == rule_.id) rule_ = r;
    summary_->setText(ruleSummary(rule_.overrides.size()));
    for (std::size_t i = 0; i < pickers_.size(); ++i) {
        const std::string_view key = padlark::settings::ruleSlots[i].key;
        // The "Usual" title names whatever the profile maps this key to right now, so it changes
        // when the profile's action changes.
        pickers_[i]->setInheritTitle(QStringLiteral("Usual: ") +
                                     QString::fromStdString(padlark::actions::actionTitle(store_.value(key))));
        pickers_[i]->sync();
        // A slot the selected model lacks is only hidden; any override stored for it stays in the
        // rule.
        slotLines_[i]->setVisible(padlark::settings::modelHasSlot(store_.selected(), key));
    }
}

}  // namespace padlark::ui
