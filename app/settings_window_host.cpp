#include "app/settings_window_host.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "settings_window/settings_root.h"

namespace padlark::app {

SettingsWindow::SettingsWindow(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                               AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Padlark"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    root_ = new padlark::ui::SettingsRoot(store, touch, state, this);
    layout->addWidget(root_);
    setFixedSize(padlark::ui::SettingsRoot::kWidth, padlark::ui::SettingsRoot::kHeight);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

}  // namespace padlark::app
