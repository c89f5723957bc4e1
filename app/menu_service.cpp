/*
 * Puts the status menu on a D-Bus connection. A private adaptor carries the scriptable Items and
 * Activate methods and the Changed signal, and passes them on to MenuService. Items are rebuilt
 * from the source callback on every request and turned into string-keyed maps. refresh compares
 * them with the last list it recorded and emits changed only when they differ, which the adaptor
 * relays as Changed. publish must succeed before the bus sees anything, and the destructor
 * unregisters the path only in that case.
 */
#include "app/menu_service.h"

#include <utility>

namespace padlark::app {

namespace {
// What the bus sees: only the scriptable slots and signal of this object.
class MenuAdaptor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "quillmere.padlark.Menu")
public:
    // The owner is the parent, so the adaptor lives as long as the service. Each changed() is
    // relayed as the bus-visible Changed.
    explicit MenuAdaptor(MenuService* owner) : QObject(owner), owner_(owner) {
        connect(owner, &MenuService::changed, this, &MenuAdaptor::Changed);
    }

public slots:
    Q_SCRIPTABLE QVariantList Items() { return owner_->items(); }
    Q_SCRIPTABLE bool Activate(const QString& command) { return owner_->activate(command); }

signals:
    Q_SCRIPTABLE void Changed();

private:
    MenuService* owner_;
};
}  // namespace

MenuService::MenuService(ItemsSource items, Runner run, QObject* parent)
    : QObject(parent), source_(std::move(items)), run_(std::move(run)), bus_(QString()) {}

MenuService::~MenuService() {
    if (published_) bus_.unregisterObject(QLatin1String(kPath));
}

bool MenuService::publish(const QDBusConnection& bus) {
    // A second call, or one on a disconnected bus, does nothing and returns the current state.
    // After a success it keeps returning true.
    if (published_ || !bus.isConnected()) return published_;
    bus_ = bus;
    auto* adaptor = new MenuAdaptor(this);
    published_ = bus_.registerObject(QLatin1String(kPath), adaptor,
                                     QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals);
    // A failed registration leaves no adaptor behind. shown_ is still filled, so a later refresh
    // compares against the present items.
    if (!published_) delete adaptor;
    shown_ = items();
    return published_;
}

void MenuService::refresh() {
    QVariantList now = items();
    if (now == shown_) return;
    shown_ = std::move(now);
    emit changed();
}

QString MenuService::commandName(MenuCommand command) {
    switch (command) {
        case MenuCommand::Grant: return QStringLiteral("finish-setup");
        case MenuCommand::ToggleEnabled: return QStringLiteral("toggle-enabled");
        case MenuCommand::ShowSettings: return QStringLiteral("show-settings");
        case MenuCommand::Quit: return QStringLiteral("quit");
        // None gives an empty command string, the value items() reports for entries that run
        // nothing.
        case MenuCommand::None: break;
    }
    return {};
}

QVariantList MenuService::items() const {
    QVariantList list;
    for (const StatusMenuItem& item : source_()) {
        QVariantMap entry;
        // Separators get an empty title and the command "separator", and are never enabled,
        // whatever their own fields say.
        entry.insert(QStringLiteral("title"), item.separator ? QString() : item.title);
        entry.insert(QStringLiteral("command"), item.separator ? QStringLiteral("separator") : commandName(item.command));
        entry.insert(QStringLiteral("enabled"), !item.separator && item.enabled);
        entry.insert(QStringLiteral("checkable"), item.checkable);
        entry.insert(QStringLiteral("checked"), item.checked);
        list.push_back(entry);
    }
    return list;
}

bool MenuService::activate(const QString& command) {
    // Only what the menu offers right now: a stale indicator cannot run what has gone.
    for (const StatusMenuItem& item : source_()) {
        // Separators, disabled entries and entries without a command never match, so an empty
        // command string runs nothing.
        if (item.separator || !item.enabled || item.command == MenuCommand::None) continue;
        if (commandName(item.command) != command) continue;
        // Only the first entry with a matching name runs.
        run_(item.command);
        return true;
    }
    return false;
}

}  // namespace padlark::app

#include "menu_service.moc"
