// The tray menu on the session bus, for desktops that show no tray: Padlark's GNOME Shell
// extension builds its top-bar menu from it. Items() lists the entries as the tray menu shows
// them, Activate(command) chooses one, and Changed() says the list may read differently now.
// Only the user's own session bus sees it, under the name the single instance owns.
#pragma once

#include <functional>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>

#include "app/status_menu.h"

namespace padlark::app {

class MenuService final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kPath = "/quillmere/padlark/Menu";
    static constexpr auto kInterface = "quillmere.padlark.Menu";

    using ItemsSource = std::function<std::vector<StatusMenuItem>()>;
    using Runner = std::function<void(MenuCommand)>;

    MenuService(ItemsSource items, Runner run, QObject* parent = nullptr);
    ~MenuService() override;

    // Puts the menu on `bus`; false when the path is taken or the bus is gone.
    bool publish(const QDBusConnection& bus);
    // After anything that may change the menu: announces Changed when the entries now differ.
    void refresh();

    // One map per entry: title, command ("" for none, "separator" for a line), enabled,
    // checkable, checked.
    QVariantList items() const;
    // Runs the command of an entry that is there and enabled now; false for anything else.
    bool activate(const QString& command);

    static QString commandName(MenuCommand command);

signals:
    void changed();

private:
    ItemsSource source_;
    Runner run_;
    QVariantList shown_;
    QDBusConnection bus_;
    bool published_ = false;
};

}  // namespace padlark::app
