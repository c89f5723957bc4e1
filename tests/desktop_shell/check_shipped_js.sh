#!/bin/sh
# Syntax-checks the JavaScript Padlark ships for KWin and GNOME Shell with node: the KWin script
# and the extension for Shells before 45 as scripts, the one for 45 and later as a module.
set -eu
root=$1
command -v node >/dev/null 2>&1 || { echo "node is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node --check "$root/packaging/kwin/padlark-active-window.js"
node --check "$root/packaging/gnome-shell/extension-43.js"
cp "$root/packaging/gnome-shell/extension.js" "$work/extension.mjs"
node --check "$work/extension.mjs"
node -e 'const m = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
         if (!m.uuid || !Array.isArray(m["shell-version"])) process.exit(1);' "$root/packaging/gnome-shell/metadata.json"
echo "shipped JavaScript parses"
