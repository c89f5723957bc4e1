// Shows Padlark which application has the focus, for its per-app rules: a property on the session
// bus with the focused application's id, and a change signal when the focus moves. Only this
// one string leaves the Shell, and only to whoever asks on the user's own session bus.
//
// For GNOME Shell 43 and 44 (before modules); extension.js carries the same for 45 and later.
/* exported init */
const {Gio, GLib, Shell} = imports.gi;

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

class FocusedAppExtension {
    enable() {
        this._appId = '';
        this._tracker = Shell.WindowTracker.get_default();
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._trackerSignal = this._tracker.connect('notify::focus-app', () => this._update());
        this._windowSignal = global.display.connect('notify::focus-window', () => this._update());
        this._update();
    }

    disable() {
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
