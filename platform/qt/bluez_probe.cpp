/*
 * Reads the Bluetooth adapters and devices that BlueZ exports on the system bus, with one blocking
 * GetManagedObjects call, and fills a BluetoothState for the setup checks. A missing bus or a
 * failed call leaves only error set. A reply sets service, then walks each object's interfaces: an
 * Adapter1 marks a controller, and a Device1 adds one device whose vendor and product come from
 * parse_modalias.
 */
#include "platform/qt/bluez_probe.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <cstdlib>

namespace padlark::setup {

// Only the text after the first colon is read. "usb:v004Cp0266d0111" gives the rest
// "v004Cp0266d0111", the vendor from "004C" and the product from "0266"; anything after the
// product is ignored.
bool parse_modalias(const std::string& modalias, std::int32_t* vendor, std::int32_t* product) {
    const auto colon = modalias.find(':');
    if (colon == std::string::npos) return false;
    const std::string rest = modalias.substr(colon + 1);
    // v + 4 hex digits, p + 4 hex digits.
    if (rest.size() < 10 || rest[0] != 'v' || rest[5] != 'p') return false;
    auto hex4 = [](const std::string& s, std::int32_t* out) {
        if (s.size() != 4) return false;
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 16);
        // Characters strtol stops at make the field fail, so "00G1" is rejected and *out is left
        // untouched.
        if (*end) return false;
        *out = static_cast<std::int32_t>(v);
        return true;
    };
    return hex4(rest.substr(1, 4), vendor) && hex4(rest.substr(6, 4), product);
}

BluetoothState BluezProbe::state() {
    BluetoothState s;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        s.error = "no system bus: " + bus.lastError().message().toStdString();
        return s;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    // Blocks the calling thread without running the event loop, for at most timeout_ms_.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeout_ms_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        s.error = reply.errorMessage().toStdString();
        return s;
    }
    s.service = true;
    // The reply maps each object path to a map from interface name to properties. Every beginMap
    // and beginMapEntry is closed in the same nesting so the reader stays aligned for the next
    // entry.
    const QDBusArgument objects = reply.arguments().at(0).value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString iface;
            QVariantMap props;
            objects >> iface >> props;
            objects.endMapEntry();
            if (iface == QLatin1String("org.bluez.Adapter1")) {
                s.controller = true;
                // One powered adapter is enough to mark the whole state powered.
                s.powered = s.powered || props.value(QStringLiteral("Powered")).toBool();
            } else if (iface == QLatin1String("org.bluez.Device1")) {
                BluetoothDevice d;
                d.address = props.value(QStringLiteral("Address")).toString().toStdString();
                d.name = props.value(QStringLiteral("Alias"), props.value(QStringLiteral("Name"))).toString().toStdString();
                d.paired = props.value(QStringLiteral("Paired")).toBool();
                d.connected = props.value(QStringLiteral("Connected")).toBool();
                // When the modalias is missing or malformed, vendor and product keep whatever
                // values BluetoothDevice gives them.
                parse_modalias(props.value(QStringLiteral("Modalias")).toString().toStdString(), &d.vendor, &d.product);
                s.devices.push_back(d);
            }
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();
    return s;
}

}  // namespace padlark::setup
