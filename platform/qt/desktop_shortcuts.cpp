/*
 * Finds the keys the running desktop binds to its workspace and overview commands and turns each
 * into a "key:" action. GNOME's bindings are read from GSettings as GTK accelerator strings, and
 * KDE's are asked of kglobalaccel as Qt key numbers. Both paths end in key_action, which writes
 * the modifiers in a fixed order, followed by the virtual key found for the keysym in the shared
 * key table. SessionShortcuts asks once per command at construction and keeps the strings.
 */
#include "platform/qt/desktop_shortcuts.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QStringList>
#include <QVariant>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gio/gio.h>

#include "platform/key_table.h"

namespace padlark::platform::qt {

namespace {

// Used as the blocking D-Bus timeout in kde_shortcut, so a stuck service delays each command's
// lookup by at most this.
constexpr int kAskMs = 1000;  // a shortcuts service that does not answer within this knows nothing

// The order modifiers are written in a key action.
enum Modifier : unsigned { kCtrl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

// ASCII lowercasing through unsigned char, so bytes above 127 never reach tolower as negative
// values.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The action language's code of the key that carries `keysym` on a US layout; -1 when none.
int virtual_key_for(unsigned long keysym) {
    if (keysym == NoSymbol) return -1;
    KeySym lowered = keysym, upper = keysym;
    // The table is searched by the lowercase form, so XK_A and XK_a find the same key.
    XConvertCase(keysym, &lowered, &upper);
    int count = 0;
    const linux_os::KeyEntry* table = linux_os::key_table(&count);
    for (int i = 0; i < count; ++i)
        if (table[i].keysym == lowered) return table[i].virtual_key;
    return -1;
}

// The modifiers are always written as ctrl, alt, shift, super, whatever the source order. Super
// and Alt with virtual key 40 give "key:alt+super+40". A negative key, meaning no table entry,
// gives "".
std::string key_action(unsigned modifiers, int virtual_key) {
    if (virtual_key < 0) return {};
    std::string action = "key:";
    if (modifiers & kCtrl) action += "ctrl+";
    if (modifiers & kAlt) action += "alt+";
    if (modifiers & kShift) action += "shift+";
    if (modifiers & kSuper) action += "super+";
    return action + std::to_string(virtual_key);
}

// GSettings values as strings: a list's items, or one string. Empty when the schema or the
// key is not installed.
std::vector<std::string> gsettings_strings(const char* schema_id, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return {};
    // The schema is looked up first, recursively through parent sources, and the key is checked
    // before g_settings_new_full is reached. A missing schema or key therefore just yields an
    // empty list.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
    if (!schema) return {};
    std::vector<std::string> out;
    if (g_settings_schema_has_key(schema, key)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        GVariant* value = g_settings_get_value(settings, key);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            gsize n = 0;
            // The array's strings belong to the variant, so only the array is freed, and each
            // string is copied before the variant is released.
            const gchar** items = g_variant_get_strv(value, &n);
            for (gsize i = 0; i < n; ++i) out.emplace_back(items[i]);
            g_free(items);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            out.emplace_back(g_variant_get_string(value, nullptr));
        }
        g_variant_unref(value);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return out;
}

// Accelerators are tried in the order the setting lists them. For ["<Hyper>x", "<Super>Left"], the
// first is skipped because Hyper cannot be pressed, and the second's action is returned.
std::string first_pressable(const std::vector<std::string>& accelerators) {
    for (const std::string& accelerator : accelerators)
        if (std::string action = action_for_accelerator(accelerator); !action.empty()) return action;
    return {};
}

// One GSettings location. A default entry has a null schema and is skipped by gnome_shortcut.
struct GnomeKey {
    const char* schema;
    const char* key;
};
// Per command: where GNOME keeps its binding, and a second place to look.
constexpr std::array<std::array<GnomeKey, 2>, kDesktopCommandCount> kGnomeKeys{{
    {{{"org.gnome.desktop.wm.keybindings", "switch-to-workspace-left"}, {}}},
    {{{"org.gnome.desktop.wm.keybindings", "switch-to-workspace-right"}, {}}},
    // The overview's own binding, else the key that opens it when pressed alone.
    {{{"org.gnome.shell.keybindings", "toggle-overview"}, {"org.gnome.mutter", "overlay-key"}}},
    {{{"org.gnome.shell.keybindings", "toggle-application-view"}, {}}},
}};

// KWin's names for the commands in the global shortcuts service.
constexpr std::array<const char*, kDesktopCommandCount> kKwinActions{
    "Switch One Desktop to the Left",
    "Switch One Desktop to the Right",
    "Overview",
    "ExposeClass",
};

}  // namespace

// Fields are compared case-insensitively, one colon-separated name at a time, and the first GNOME
// or KDE match wins. "ubuntu:GNOME" passes over "ubuntu" and returns Gnome; an empty string
// returns Other.
DesktopFamily desktop_family(std::string_view current_desktop) {
    while (!current_desktop.empty()) {
        const std::size_t colon = current_desktop.find(':');
        const std::string name = lower(current_desktop.substr(0, colon));
        if (name == "gnome") return DesktopFamily::Gnome;
        if (name == "kde") return DesktopFamily::Kde;
        if (colon == std::string_view::npos) break;
        current_desktop.remove_prefix(colon + 1);
    }
    return DesktopFamily::Other;
}

std::string action_for_accelerator(std::string_view accelerator) {
    unsigned modifiers = 0;
    // Each leading <name> adds one modifier, and an unclosed bracket gives "". The remainder must
    // be a single key name for XStringToKeysym, so "<Control><Shift>t" becomes ctrl and shift plus
    // the virtual key for keysym t.
    while (!accelerator.empty() && accelerator.front() == '<') {
        const std::size_t close = accelerator.find('>');
        if (close == std::string_view::npos) return {};
        const std::string name = lower(accelerator.substr(1, close - 1));
        if (name == "control" || name == "ctrl" || name == "ctl" || name == "primary")
            modifiers |= kCtrl;
        else if (name == "alt" || name == "mod1")
            modifiers |= kAlt;
        else if (name == "shift" || name == "shft")
            modifiers |= kShift;
        else if (name == "super" || name == "mod4")
            modifiers |= kSuper;
        else
            return {};  // Hyper, Meta and the like: nothing the action language presses
        accelerator.remove_prefix(close + 1);
    }
    if (accelerator.empty()) return {};
    const std::string name(accelerator);
    return key_action(modifiers, virtual_key_for(XStringToKeysym(name.c_str())));
}

std::string action_for_qt_key(int key) {
    // Qt's modifier bits and its numbers for keys outside Latin-1.
    constexpr int kShiftBit = 0x02000000, kControlBit = 0x04000000, kAltBit = 0x08000000, kMetaBit = 0x10000000,
                  kKeypadBit = 0x20000000;
    constexpr int kKeyMask = 0x01ffffff;
    // Zero, negative numbers and any key carrying the keypad bit give no action.
    if (key <= 0 || (key & kKeypadBit)) return {};
    unsigned modifiers = 0;
    if (key & kControlBit) modifiers |= kCtrl;
    if (key & kAltBit) modifiers |= kAlt;
    if (key & kShiftBit) modifiers |= kShift;
    if (key & kMetaBit) modifiers |= kSuper;
    const int code = key & kKeyMask;
    unsigned long keysym = NoSymbol;
    if (code >= 0x20 && code <= 0xff) {
        keysym = static_cast<unsigned long>(code);  // Latin-1 keys are their own symbols
    } else if (code >= 0x01000030 && code <= 0x0100003b) {
        keysym = XK_F1 + static_cast<unsigned long>(code - 0x01000030);
    } else {
        struct Special {
            int qt;
            unsigned long keysym;
        };
        constexpr Special kSpecial[] = {
            {0x01000000, XK_Escape}, {0x01000001, XK_Tab},   {0x01000003, XK_BackSpace}, {0x01000004, XK_Return},
            {0x01000005, XK_KP_Enter}, {0x01000007, XK_Delete}, {0x01000010, XK_Home},    {0x01000011, XK_End},
            {0x01000012, XK_Left},   {0x01000013, XK_Up},    {0x01000014, XK_Right},     {0x01000015, XK_Down},
            {0x01000016, XK_Prior},  {0x01000017, XK_Next},  {0x01000022, XK_Super_L},
        };
        // A code not in this table leaves keysym at NoSymbol, which virtual_key_for turns into -1
        // and key_action into "".
        for (const Special& s : kSpecial)
            if (s.qt == code) keysym = s.keysym;
    }
    // A modifier key on its own (Meta alone opens KDE's launcher): no modifier of itself.
    if (keysym == XK_Super_L) modifiers &= ~unsigned{kSuper};
    // A lone Meta therefore gives the Super_L key's action with no "super+" prefix, provided the
    // table has that keysym.
    return key_action(modifiers, virtual_key_for(keysym));
}

std::string gnome_shortcut(DesktopCommand command) {
    // The command's value indexes kGnomeKeys, and kKwinActions likewise, so both must list
    // commands in DesktopCommand's order. The second place is read only when the first yields
    // nothing pressable.
    for (const GnomeKey& place : kGnomeKeys[static_cast<int>(command)]) {
        if (!place.schema) continue;
        if (std::string action = first_pressable(gsettings_strings(place.schema, place.key)); !action.empty())
            return action;
    }
    return {};
}

std::string kde_shortcut(DesktopCommand command, const QDBusConnection& bus) {
    const QString service = QStringLiteral("org.kde.kglobalaccel");
    if (!bus.isConnected() || !bus.interface()) return {};
    const auto registered = bus.interface()->isServiceRegistered(service);
    // An unregistered service, or a failed query, returns "" before any call is made.
    if (!registered.isValid() || !registered.value()) return {};
    const QString name = QString::fromLatin1(kKwinActions[static_cast<int>(command)]);
    QDBusMessage ask = QDBusMessage::createMethodCall(service, QStringLiteral("/kglobalaccel"),
                                                      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("shortcut"));
    ask << QStringList{QStringLiteral("kwin"), name, QStringLiteral("KWin"), name};
    const QDBusMessage reply = QDBusConnection(bus).call(ask, QDBus::Block, kAskMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // The reply is a list of Qt key numbers, one per binding, and the first that converts is used.
    for (int key : qdbus_cast<QList<int>>(reply.arguments().first()))
        if (std::string action = action_for_qt_key(key); !action.empty()) return action;
    return {};
}

// Each slot is set once from its family's source. For GNOME or KDE, a slot left empty is then
// filled from default_desktop_shortcut.
SessionShortcuts::SessionShortcuts(DesktopFamily family, const QDBusConnection& bus) {
    for (int i = 0; i < kDesktopCommandCount; ++i) {
        const auto command = static_cast<DesktopCommand>(i);
        switch (family) {
            case DesktopFamily::Gnome: keys_[i] = gnome_shortcut(command); break;
            case DesktopFamily::Kde: keys_[i] = kde_shortcut(command, bus); break;
            case DesktopFamily::Other: keys_[i] = default_desktop_shortcut(command); break;
        }
        // A known desktop that could not be asked (its schemas missing, its service away)
        // most likely still uses the usual keys.
        if (keys_[i].empty() && family != DesktopFamily::Other) keys_[i] = default_desktop_shortcut(command);
    }
}

// The pointer points into keys_ and stays valid while this object lives; a command with nothing
// bound gives an empty string.
const char* SessionShortcuts::shortcut(DesktopCommand command) { return keys_[static_cast<int>(command)].c_str(); }

}  // namespace padlark::platform::qt
