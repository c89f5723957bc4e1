#include "settings_window/nav.h"

namespace padlark::ui {

Nav& Nav::shared() {
    static Nav* nav = new Nav;  // lives for the whole process, like the window that reads it
    return *nav;
}

void Nav::setPage(Page page) {
    if (page == page_) return;
    page_ = page;
    emit pageChanged(page);
}

}  // namespace padlark::ui
