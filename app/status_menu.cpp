/*
 * Builds the tray menu's items from AppState. The list starts with a disabled status line and
 * warnings for missing trust and a running conflicting application, then has the Enabled toggle,
 * Settings and Quit, divided by separators.
 */
#include "app/status_menu.h"

#include "app_core/app_state.h"
#include "settings/remote_models.h"

namespace padlark::app {

QString statusLine(const AppState& state) {
    // Off takes precedence over the remote count; with two ids the line reads "2 remotes
    // connected".
    if (!state.enabled()) return QStringLiteral("Padlark is off");
    const QList<int>& ids = state.connected();
    if (ids.isEmpty()) return QStringLiteral("No remote connected");
    if (ids.size() == 1)
        return QString::fromStdString(padlark::settings::remoteName(ids.first())) + QStringLiteral(" connected");
    return QString::number(ids.size()) + QStringLiteral(" remotes connected");
}

namespace {
// Builds an item with the given title, selectability and command; its symbol and shortcut stay
// empty.
StatusMenuItem item(QString title, bool enabled, MenuCommand command) {
    StatusMenuItem i;
    i.title = std::move(title);
    i.enabled = enabled;
    i.command = command;
    return i;
}

StatusMenuItem separator() {
    StatusMenuItem i;
    i.separator = true;
    return i;
}
}  // namespace

std::vector<StatusMenuItem> statusMenuItems(const AppState& state) {
    std::vector<StatusMenuItem> items;
    items.push_back(item(statusLine(state), false, MenuCommand::None));
    if (!state.trusted()) {
        items.push_back(item(QStringLiteral("Finish Setup…"), true, MenuCommand::Grant));
        items.back().symbol = "exclamationmark.triangle.fill";
    }
    // This warning only informs: it is disabled and has no command.
    if (state.remoteBuddyRunning()) {
        items.push_back(item(QStringLiteral("Remote Buddy is running - quit it"), false, MenuCommand::None));
        items.back().symbol = "exclamationmark.triangle.fill";
    }
    items.push_back(separator());
    items.push_back(item(QStringLiteral("Enabled"), true, MenuCommand::ToggleEnabled));
    // The check mark mirrors the current enabled state; choosing the item sends ToggleEnabled.
    items.back().checkable = true;
    items.back().checked = state.enabled();
    // No shortcuts shown: a tray menu has no keyboard of its own while closed, so none would
    // work from here (the settings window answers Ctrl+Q itself).
    items.push_back(item(QStringLiteral("Settings…"), true, MenuCommand::ShowSettings));
    items.push_back(separator());
    items.push_back(item(QStringLiteral("Quit Padlark"), true, MenuCommand::Quit));
    return items;
}

}  // namespace padlark::app
