// The Apps page: the selected remote model's per-app rules, each in its own editor, and "Add
// App" offering the running applications or any application chosen from its desktop entry.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings_window/remote_page.h"
#include "services/running_apps.h"

namespace padlark::ui {

class AppRuleView;

class AppsPage final : public RemotePage {
    Q_OBJECT
public:
    using WindowSource = std::function<std::vector<RunningApp>()>;

    AppsPage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
             padlark::app::AppState& state, QWidget* parent = nullptr);

    // Where the running applications come from (the platform's workspace unless a test says
    // otherwise).
    void setWindowSource(WindowSource source) { windows_ = std::move(source); }
    // Where application names and icons are looked up.
    void setApplicationDirectories(QStringList directories) { directories_ = std::move(directories); }

    QPushButton* addButton() const { return add_; }
    // Rebuilds the "Add App" menu as opening it does.
    QMenu* buildAddMenu();
    // Adds the rule for a desktop entry file, as "Choose…" does once a file is picked; false when
    // the path names no desktop entry.
    bool addFromDesktopEntry(const QString& path);
    void chooseApp();
    // The editors in list order.
    std::vector<AppRuleView*> ruleViews() const;

private:
    void syncRules();
    QPushButton* add_ = nullptr;
    QMenu* menu_ = nullptr;
    QVBoxLayout* rulesLayout_ = nullptr;
    std::map<std::string, AppRuleView*> views_;
    WindowSource windows_;
    QStringList directories_;
};

}  // namespace padlark::ui
