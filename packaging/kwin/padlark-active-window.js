// Tells Padlark which application is in front, for its per-app rules: the active window's
// desktop file name, else its resource class, each time the active window changes.
//
// Padlark loads this script into KWin over D-Bus and unloads it when it quits. It writes its
// own bus name into the copy it loads (the line below), so the reports reach that Padlark only.
var padlarkBusName = "@PADLARK_BUS_NAME@";
var padlarkPath = "/quillmere/padlark/ActiveWindow";
var padlarkInterface = "quillmere.padlark.ActiveWindow";

function padlarkAppId(window) {
    if (!window) return "";
    if (window.desktopFileName) return String(window.desktopFileName);
    if (window.resourceClass) return String(window.resourceClass);
    return "";
}

var padlarkLastReported = null;

function padlarkReport(window) {
    var id = padlarkAppId(window);
    if (id === padlarkLastReported) return;
    padlarkLastReported = id;
    callDBus(padlarkBusName, padlarkPath, padlarkInterface, "Report", id);
}

// KWin 6 names the active window "activeWindow"; KWin 5 calls it "activeClient".
if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(padlarkReport);
    padlarkReport(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(padlarkReport);
    padlarkReport(workspace.activeClient);
}
