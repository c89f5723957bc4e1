#include "app/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace padlark::app {

namespace {
constexpr auto kPath = "/";
constexpr auto kInterface = "quillmere.padlark";

// The object another instance calls; only ShowSettings is exported.
class ShowSettingsService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "quillmere.padlark")
public:
    explicit ShowSettingsService(SingleInstance* owner) : QObject(owner), owner_(owner) {}

public slots:
    Q_SCRIPTABLE void ShowSettings() { emit owner_->showSettingsRequested(); }

private:
    SingleInstance* owner_;
};
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(kPath));
    bus.unregisterService(QLatin1String(kBundleId));
}

SingleInstance::Role SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return Role::NoBus;
    auto* service = new ShowSettingsService(this);
    bus.registerObject(QLatin1String(kPath), service, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(QLatin1String(kBundleId),
                                                         QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        registered_ = true;
        return Role::Primary;
    }
    bus.unregisterObject(QLatin1String(kPath));
    delete service;
    // Refused for another reason than an owner (a bus policy): run on, as without a bus.
    if (!bus.interface()->isServiceRegistered(QLatin1String(kBundleId)).value()) return Role::NoBus;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kBundleId), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("ShowSettings"));
    // Wait for the answer, so the first instance has the request before this one exits.
    bus.call(call, QDBus::Block, 5000);
    return Role::HandedOver;
}

}  // namespace padlark::app

#include "single_instance.moc"
