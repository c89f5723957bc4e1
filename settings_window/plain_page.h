// A page whose controls are not part of this version yet: its badge, its title and a line that
// says so, so the page is never mistaken for an empty one.
#pragma once

#include <QWidget>

#include "settings_window/page.h"

namespace padlark::ui {

class PlainPage final : public QWidget {
    Q_OBJECT
public:
    explicit PlainPage(Page page, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Page page_;
};

}  // namespace padlark::ui
