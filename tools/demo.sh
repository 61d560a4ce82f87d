#!/usr/bin/env bash
# Runs the demo installer (build/demo-setup.exe, made on the 32-bit release
# runtime) under Wine, as a 32-bit program on 64-bit Windows, and removes the
# product again. With a display the windows show on it; without one the run
# happens on a virtual display and what the installer says is printed here.
#   tools/demo.sh BUILD-FOLDER
set -euo pipefail
BUILD="$1"; shift
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$@"
fi
export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix-demo}"
. "$ROOT/tools/wine_prefix.sh"
LOADER="$(wine_loader)"
WINE_LOG="$BUILD/wine-demo.log"
trap 'stop_wine_server "$WINE_LOG"' EXIT
prepare_wine_prefix "$WINE_LOG"

INSTALLER="$BUILD/demo-setup.exe"
DRIVE="$BUILD/win32/palisade-drive.exe"
OUT="$BUILD/demo-drive.txt"
winpath() { echo "Z:${1//\//\\}"; }
# Wine's output goes to a file first, never into a pipe.
drive() { "$LOADER" "$DRIVE" "$@" >"$OUT" 2>&1 || true; tr -d '\r' <"$OUT"; }

echo "==> installing with $(basename "$INSTALLER") /a under Wine (a 32-bit installer on 64-bit Windows)"
drive "$(winpath "$INSTALLER")" /a "$@"
# A 32-bit product: its folder under Program Files (x86), its Uninstall key
# in the registry's 32-bit view (Wow6432Node).
PRODUCT="$WINEPREFIX/drive_c/Program Files (x86)/Palisade Demo"
if [ -d "$PRODUCT" ]; then
  echo "==> installed under C:\\Program Files (x86)\\Palisade Demo"
  (cd "$PRODUCT" && find . -mindepth 1 | sort | sed 's|^\./|    |')
  if [ -f "$PRODUCT/Uninstall/Install.LOG" ]; then
    echo "==> Install.LOG"
    tr -d '\r' <"$PRODUCT/Uninstall/Install.LOG" | sed 's/^/    /'
  fi
else
  echo "==> nothing under C:\\Program Files (x86)\\Palisade Demo"
fi

# The product is removed again the way Windows would remove it: the
# QuietUninstallString of its Uninstall key, run with that exact command line.
KEY='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Palisade Demo'
QUERY="$BUILD/demo-query.txt"
"$LOADER" reg query "$KEY" /v QuietUninstallString >"$QUERY" 2>&1 || true
QUIET="$(tr -d '\r' <"$QUERY" | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')"
if [ -n "$QUIET" ]; then
  echo "==> the Uninstall key is $KEY"
  echo "==> uninstalling with: $QUIET"
  PROGRAM="${QUIET#\"}"; PROGRAM="${PROGRAM%%\"*}"
  ARGUMENTS="${QUIET:$((${#PROGRAM} + 3))}"
  drive "$PROGRAM" $ARGUMENTS
  # The uninstaller removes itself through a batch after it ends; wait for it.
  for _ in $(seq 1 60); do [ -d "$PRODUCT" ] || break; sleep 1; done
  if [ -d "$PRODUCT" ]; then
    echo "==> left behind under C:\\Program Files (x86)\\Palisade Demo:"
    (cd "$PRODUCT" && find . -mindepth 1 | sort | sed 's|^\./|    |')
  else
    echo "==> C:\\Program Files (x86)\\Palisade Demo is gone"
  fi
  # One named value: Wine's reg crashes on listing an empty string value.
  if "$LOADER" reg query "$KEY" /v DisplayName >"$QUERY" 2>&1; then
    echo "==> the Uninstall key is still there"
  else
    echo "==> the Uninstall key is gone"
  fi
else
  echo "==> no Uninstall key at $KEY"
fi
