// Which page the settings window shows. One shared instance, so the snapshot run can switch
// pages too; not saved, so every launch opens on General.
#pragma once

#include <QObject>

#include "settings_window/page.h"

namespace padlark::ui {

class Nav final : public QObject {
    Q_OBJECT
public:
    static Nav& shared();

    Page page() const { return page_; }
    // Notifies only when the page changes.
    void setPage(Page page);

signals:
    void pageChanged(padlark::ui::Page page);

private:
    Nav() = default;
    Page page_ = Page::General;
};

}  // namespace padlark::ui
