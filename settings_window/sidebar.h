// The settings window's sidebar: one row per page with its tinted badge and title; the row of
// the shown page is highlighted.
#pragma once

#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "settings_window/page.h"

namespace padlark::ui {

class SidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(Page page, QWidget* parent = nullptr);
    Page page() const { return page_; }
    void setSelected(bool on);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // Return and Enter open the page as Space does; Up and Down move along the rows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Page page_;
    bool selected_ = false;
};

class Sidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 190;
    explicit Sidebar(QWidget* parent = nullptr);
    const std::vector<SidebarRow*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void select(Page page);
    std::vector<SidebarRow*> rows_;
};

}  // namespace padlark::ui
