// The editor of one per-app rule: a collapsible section whose label shows the application and
// how many actions the rule changes, and whose content has one action row per rule slot (each
// following the profile, "Usual: …", until it is changed) and "Remove …".
#pragma once

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "settings/profile_types.h"
#include "services/app_info.h"

namespace padlark::settings {
class SettingsStore;
}
namespace padlark::actions {
class ActionPicker;
}

namespace padlark::ui {

class FormSection;
class SymbolLabel;

// "No changes yet", "1 action changed", "3 actions changed".
QString ruleSummary(std::size_t overrides);

class AppRuleView final : public QWidget {
    Q_OBJECT
public:
    AppRuleView(padlark::settings::SettingsStore& store, padlark::settings::AppRule rule, AppInfo info,
                QWidget* parent = nullptr);

    const std::string& ruleId() const { return rule_.id; }
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    // Re-reads the rule and the profile's actions from the store.
    void sync();

    QAbstractButton* disclosure() const { return disclosure_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* summaryLabel() const { return summary_; }
    bool showsAppIcon() const { return !info_.icon.isNull(); }
    const std::vector<padlark::actions::ActionPicker*>& pickers() const { return pickers_; }
    QPushButton* removeButton() const { return remove_; }

private:
    padlark::settings::SettingsStore& store_;
    padlark::settings::AppRule rule_;
    AppInfo info_;
    bool open_ = false;
    QAbstractButton* disclosure_ = nullptr;
    SymbolLabel* chevron_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* content_ = nullptr;
    std::vector<padlark::actions::ActionPicker*> pickers_;
    std::vector<QWidget*> slotLines_;  // one per picker
    QPushButton* remove_ = nullptr;
};

}  // namespace padlark::ui
