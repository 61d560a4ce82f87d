#!/usr/bin/env bash
# Runs the demo installer (or, before one can be built, the bare runtime)
# under Wine. With a display the windows show on it; without one the run
# happens on a virtual display and what the installer says is printed here.
#   tools/demo.sh BUILD-FOLDER WINE-LOADER
set -euo pipefail
BUILD="$1"; LOADER="$2"; shift 2
export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix-demo}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  xvfb-run -a "$LOADER" wineboot -i >/dev/null 2>&1 || true
fi
INSTALLER="$BUILD/demo-setup.exe"
[ -f "$INSTALLER" ] || INSTALLER="$BUILD/win64/palisade-setup.exe"
winpath() { echo "Z:${1//\//\\}"; }
echo "==> running $(basename "$INSTALLER") under Wine"
if [ -n "${DISPLAY:-}" ]; then
  "$LOADER" "$INSTALLER" "$@" || true
else
  xvfb-run -a "$LOADER" "$BUILD/win64/palisade-drive.exe" "$(winpath "$INSTALLER")" /a
fi
