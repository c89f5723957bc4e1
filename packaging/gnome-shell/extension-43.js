// Shows Padlark which application has the focus, for its per-app rules: a property on the session
// bus with the focused application's id, and a change signal when the focus moves. Only this
// one string leaves the Shell, and only to whoever asks on the user's own session bus.
// It also puts Padlark's menu in the top bar while Padlark runs, since GNOME shows no tray.
//
// For GNOME Shell 43 and 44 (before modules); extension.js carries the same for 45 and later.
/* exported init */
const {Gio, GLib, Shell, St} = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;

const OBJECT_PATH = '/quillmere/padlark/FocusedApp';
const INTERFACE_XML = `
<node>
  <interface name="quillmere.padlark.FocusedApp">
    <property name="AppId" type="s" access="read"/>
  </interface>
</node>`;

// The tracker's application when it knows one ("org.gnome.Nautilus.desktop"); else what the
// window says of itself. The tracker names windows it cannot match "window:N": no use for rules.
function focusedAppId(tracker) {
    const app = tracker.focus_app;
    const id = app ? app.get_id() : null;
    if (id && !id.startsWith('window:'))
        return id;
    const window = global.display.focus_window;
    if (!window)
        return '';
    return window.get_gtk_application_id() || window.get_wm_class() || '';
}

// The top-bar indicator: Padlark's tray menu for a desktop that shows no tray. It is there while
// Padlark runs (its name on the session bus) and builds its menu from Padlark's own list each
// time that list changes, so both menus always read the same.
const BUS_NAME = 'quillmere.padlark';
const MENU_PATH = '/quillmere/padlark/Menu';
const MENU_INTERFACE = 'quillmere.padlark.Menu';
const ICON_NAMES = ['quillmere.padlark-symbolic', 'quillmere.padlark', 'input-touchpad-symbolic'];

class PadlarkIndicator {
    constructor(uuid) {
        this._uuid = uuid;
        this._button = null;
        this._changedSignal = Gio.DBus.session.signal_subscribe(BUS_NAME, MENU_INTERFACE, 'Changed', MENU_PATH,
            null, Gio.DBusSignalFlags.NONE, () => this._reload());
        this._watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, BUS_NAME, Gio.BusNameWatcherFlags.NONE,
            () => this._show(), () => this._hide());
    }

    destroy() {
        Gio.bus_unwatch_name(this._watch);
        Gio.DBus.session.signal_unsubscribe(this._changedSignal);
        this._hide();
    }

    _show() {
        if (this._button)
            return;
        this._button = new PanelMenu.Button(0.0, 'Padlark', false);
        this._button.accessible_name = 'Padlark';
        this._button.add_child(new St.Icon({
            gicon: new Gio.ThemedIcon({names: ICON_NAMES}),
            style_class: 'system-status-icon',
        }));
        this._button.menu.connect('open-state-changed', (menu, open) => {
            if (open)
                this._reload();
        });
        Main.panel.addToStatusArea(this._uuid, this._button);
        this._reload();
    }

    _hide() {
        if (!this._button)
            return;
        this._button.destroy();
        this._button = null;
    }

    _call(method, args, type, done) {
        Gio.DBus.session.call(BUS_NAME, MENU_PATH, MENU_INTERFACE, method, args, new GLib.VariantType(type),
            Gio.DBusCallFlags.NONE, 5000, null, (connection, result) => {
                try {
                    done(connection.call_finish(result));
                } catch (e) {
                    // Padlark left while we asked: the name watch hides the indicator.
                }
            });
    }

    _reload() {
        if (!this._button)
            return;
        this._call('Items', null, '(av)', reply => {
            if (this._button)
                this._fill(reply.recursiveUnpack()[0]);
        });
    }

    _fill(items) {
        const menu = this._button.menu;
        menu.removeAll();
        for (const item of items) {
            if (item.command === 'separator') {
                menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
                continue;
            }
            let entry;
            if (item.checkable) {
                entry = new PopupMenu.PopupSwitchMenuItem(item.title, item.checked);
                entry.connect('toggled', () => this._activate(item.command));
            } else {
                entry = new PopupMenu.PopupMenuItem(item.title);
                entry.connect('activate', () => this._activate(item.command));
            }
            entry.setSensitive(item.enabled);
            menu.addMenuItem(entry);
        }
    }

    _activate(command) {
        this._call('Activate', new GLib.Variant('(s)', [command]), '(b)', () => this._reload());
    }
}

class FocusedAppExtension {
    enable() {
        this._appId = '';
        this._tracker = Shell.WindowTracker.get_default();
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._trackerSignal = this._tracker.connect('notify::focus-app', () => this._update());
        this._windowSignal = global.display.connect('notify::focus-window', () => this._update());
        this._update();
        this._indicator = new PadlarkIndicator('focused-app@quillmere.padlark');
    }

    disable() {
        this._indicator.destroy();
        this._indicator = null;
        this._tracker.disconnect(this._trackerSignal);
        global.display.disconnect(this._windowSignal);
        this._dbus.unexport();
        this._dbus = null;
        this._tracker = null;
    }

    get AppId() {
        return this._appId;
    }

    _update() {
        const id = focusedAppId(this._tracker);
        if (id === this._appId)
            return;
        this._appId = id;
        this._dbus.emit_property_changed('AppId', new GLib.Variant('s', id));
    }
}

function init() {
    return new FocusedAppExtension();
}
