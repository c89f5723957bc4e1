/*
 * Lists the selected remote's per-app rules under an introduction with an "Add App" menu. The menu
 * is rebuilt each time it opens, from the running apps (offeredApps is given this process's pid)
 * plus a "Choose…" entry for installed apps. A rule can also be added by the id taken from a
 * desktop entry's file name. syncRules keeps one AppRuleView per rule id, reusing, creating and
 * deleting views so the layout matches the store's rule order. It runs on rulesChanged and through
 * onStoreChange.
 */
#include "settings_window/apps_page.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/platform.h"
#include "settings/settings_store.h"
#include "settings_window/app_chooser.h"
#include "services/app_info.h"
#include "settings_window/app_rule_view.h"
#include "settings_window/notice_row.h"
#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

AppsPage::AppsPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                   padlark::app::AppState& state, QWidget* parent)
    : RemotePage(store, touch, state, std::nullopt, {}, parent),
      windows_([] {
          // The workspace is looked up each time the function runs; with no workspace the menu
          // gets an empty list.
          padlark::platform::Workspace* workspace = padlark::platform::current().workspace;
          return workspace ? sessionWindows(*workspace) : std::vector<RunningApp>{};
      }),
      directories_(applicationDirectories()) {
    FormSection* intro = addSection();
    auto* row = new NoticeRow("square.grid.2x2.fill", 24, tintColor(Tint::Indigo),
                              QStringLiteral("Different actions in different apps"),
                              QStringLiteral("While an app here is in front, its changes replace the usual actions. "
                                             "Everything else stays the same."),
                              12);
    // A push button leaves room for its menu arrow; a tool button draws it over the text.
    add_ = new QPushButton(QStringLiteral("Add App"));
    add_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_ = new QMenu(add_);
    add_->setMenu(menu_);
    // Rebuilding just before the menu shows keeps the running-app list current.
    connect(menu_, &QMenu::aboutToShow, this, [this] { buildAddMenu(); });
    row->setTrailing(add_);
    intro->addRow(row);

    // The editors live in the page's form, below the introduction.
    auto* rules = new QWidget;
    rulesLayout_ = new QVBoxLayout(rules);
    rulesLayout_->setContentsMargins(0, 0, 0, 0);
    rulesLayout_->setSpacing(18);
    // The rules container is added only when the intro section's parent lays out with a
    // QVBoxLayout; otherwise it is never placed in the page.
    if (auto* form = qobject_cast<QVBoxLayout*>(intro->parentWidget()->layout())) form->addWidget(rules);

    connect(&store_, &padlark::settings::SettingsStore::rulesChanged, this, &AppsPage::syncRules);
    onStoreChange([this] { syncRules(); });
}

QMenu* AppsPage::buildAddMenu() {
    menu_->clear();
    const std::vector<RunningApp> offer = offeredApps(windows_ ? windows_() : std::vector<RunningApp>{},
                                                      QCoreApplication::applicationPid());
    // A disabled line tells the user why the menu offers no apps.
    if (offer.empty()) menu_->addAction(QStringLiteral("No running apps"))->setEnabled(false);
    for (const RunningApp& app : offer) {
        // An app without a name is listed by its id.
        QAction* item = menu_->addAction(app.name.isEmpty() ? QString::fromStdString(app.id) : app.name);
        item->setData(QVariant::fromValue<qlonglong>(app.pid));
        const std::string id = app.id;
        // The id is copied into the lambda because app is a loop variable that will be gone when
        // the action fires.
        connect(item, &QAction::triggered, this, [this, id] { store_.addRule(id); });
    }
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Choose…")), &QAction::triggered, this, [this] { chooseApp(); });
    return menu_;
}

bool AppsPage::addFromDesktopEntry(const QString& path) {
    const QFileInfo file(path);
    // The suffix check is case-sensitive, and the path must be an existing file.
    if (!file.isFile() || file.suffix() != QStringLiteral("desktop")) return false;
    // completeBaseName drops only the last suffix: "/apps/a.b.desktop" gives the id "a.b".
    const std::string id = file.completeBaseName().toStdString();
    if (id.empty()) return false;
    store_.addRule(id);
    return true;
}

void AppsPage::chooseApp() {
    AppChooser chooser(installedApplications(directories_), this);
    // A rule is added only when the dialog was accepted with a non-empty id.
    if (chooser.exec() == QDialog::Accepted && !chooser.chosenId().empty()) store_.addRule(chooser.chosenId());
}

std::vector<AppRuleView*> AppsPage::ruleViews() const {
    std::vector<AppRuleView*> list;
    for (int i = 0; i < rulesLayout_->count(); ++i)
        if (auto* view = qobject_cast<AppRuleView*>(rulesLayout_->itemAt(i)->widget())) list.push_back(view);
    return list;
}

void AppsPage::syncRules() {
    const std::vector<padlark::settings::AppRule> rules = store_.selectedRules();
    std::map<std::string, AppRuleView*> kept;
    for (const padlark::settings::AppRule& rule : rules) {
        // A view already exists for this id: it is moved out of views_, so the entries left there
        // afterwards are exactly the views to drop.
        auto it = views_.find(rule.id);
        AppRuleView* view = nullptr;
        if (it != views_.end()) {
            view = it->second;
            views_.erase(it);
            view->sync();
        } else {
            // A new view has no parent until the layout insert below adopts it.
            view = new AppRuleView(store_, rule, appInfo(rule.bundle, directories_));
        }
        kept[rule.id] = view;
    }
    // Views of rules that are gone (removed, or of another remote model): the signal that says
    // so may come from one of their own buttons, so they go once it has returned.
    for (auto& [id, view] : views_) {
        rulesLayout_->removeWidget(view);
        view->hide();
        view->deleteLater();
    }
    views_ = std::move(kept);
    // Each view goes in at its rule's index, so the layout order follows the store's order.
    for (std::size_t i = 0; i < rules.size(); ++i) rulesLayout_->insertWidget(int(i), views_[rules[i].id]);
}

}  // namespace padlark::ui
