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
echo "==> installing with $(basename "$INSTALLER") /a under Wine"
if [ -n "${DISPLAY:-}" ]; then
  "$LOADER" "$BUILD/win64/palisade-drive.exe" "$(winpath "$INSTALLER")" /a "$@"
else
  xvfb-run -a "$LOADER" "$BUILD/win64/palisade-drive.exe" "$(winpath "$INSTALLER")" /a "$@"
fi
PRODUCT="$WINEPREFIX/drive_c/Program Files/Palisade Demo"
if [ -d "$PRODUCT" ]; then
  echo "==> installed under C:\\Program Files\\Palisade Demo"
  (cd "$PRODUCT" && find . -mindepth 1 | sort | sed 's|^\./|    |')
  if [ -f "$PRODUCT/Uninstall/Install.LOG" ]; then
    echo "==> Install.LOG"
    tr -d '\r' <"$PRODUCT/Uninstall/Install.LOG" | sed 's/^/    /'
  fi
fi

# The product is removed again the way Windows would remove it: the
# QuietUninstallString of its Uninstall key, run with that exact command line.
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Palisade Demo'
QUIET="$("$LOADER" reg query "$KEY" /v QuietUninstallString 2>/dev/null | tr -d '\r' \
  | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')"
if [ -n "$QUIET" ]; then
  echo "==> uninstalling with: $QUIET"
  PROGRAM="${QUIET#\"}"; PROGRAM="${PROGRAM%%\"*}"
  ARGUMENTS="${QUIET:$((${#PROGRAM} + 3))}"
  if [ -n "${DISPLAY:-}" ]; then
    "$LOADER" "$BUILD/win64/palisade-drive.exe" "$PROGRAM" $ARGUMENTS
  else
    xvfb-run -a "$LOADER" "$BUILD/win64/palisade-drive.exe" "$PROGRAM" $ARGUMENTS
  fi
  # The uninstaller removes itself through a batch after it ends; wait for it.
  for _ in $(seq 1 60); do [ -d "$PRODUCT" ] || break; sleep 1; done
  if [ -d "$PRODUCT" ]; then
    echo "==> left behind under C:\\Program Files\\Palisade Demo:"
    (cd "$PRODUCT" && find . -mindepth 1 | sort | sed 's|^\./|    |')
  else
    echo "==> C:\\Program Files\\Palisade Demo is gone"
  fi
  if "$LOADER" reg query "$KEY" >/dev/null 2>&1; then
    echo "==> the Uninstall key is still there"
  else
    echo "==> the Uninstall key is gone"
  fi
fi
