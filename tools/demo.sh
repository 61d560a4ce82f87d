#!/usr/bin/env bash
# Runs the demo installer (build/demo-setup.exe) under Wine as a person
# would: started without switches, every page is printed, saved as a picture
# under build/demo/ and left with its go-on button (Next, I agree, Install,
# Finish), keeping every proposal. The product is then removed through the
# UninstallString of its Uninstall key, answering the uninstaller's question
# with Yes, and what is left is printed. With a display the windows show on
# it; without one the run happens on a virtual display.
#   tools/demo.sh BUILD-FOLDER RUNTIME-TREE (win64 or win32)
set -euo pipefail
BUILD="$1"; TREE="$2"; shift 2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$TREE" "$@"
fi
export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix-demo}"
. "$ROOT/tools/wine_prefix.sh"
LOADER="$(wine_loader)"
WINE_LOG="$BUILD/wine-demo.log"
trap 'stop_wine_server "$WINE_LOG"' EXIT
prepare_wine_prefix "$WINE_LOG"

INSTALLER="$BUILD/demo-setup.exe"
DRIVE="$BUILD/$TREE/palisade-drive.exe"
PICTURES="$BUILD/demo"
rm -rf "$PICTURES"; mkdir -p "$PICTURES"
OUT="$BUILD/demo-drive.txt"
winpath() { echo "Z:${1//\//\\}"; }
# Wine's output goes to a file first, never into a pipe.
drive() { "$LOADER" "$DRIVE" "$@" >"$OUT" 2>&1 || true; tr -d '\r' <"$OUT"; }

# The PATH value of the system environment, where the demo adds its folder.
ENVIRONMENT='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() {
  "$LOADER" reg query "$ENVIRONMENT" /v PATH >"$BUILD/demo-path.txt" 2>&1 || true
  tr -d '\r' <"$BUILD/demo-path.txt" | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}

echo "==> installing with $(basename "$INSTALLER") under Wine, walking the wizard"
drive --walk "$(winpath "$PICTURES")" "$(winpath "$INSTALLER")" "$@"
# A 32-bit installer puts the product under Program Files (x86) and its
# Uninstall key in the registry's 32-bit view (Wow6432Node).
if [ "$TREE" = win32 ]; then
  FOLDER='Program Files (x86)'; KEY='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Palisade Demo'
else
  FOLDER='Program Files'; KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Palisade Demo'
fi
PRODUCT="$WINEPREFIX/drive_c/$FOLDER/Palisade Demo"
if [ -d "$PRODUCT" ]; then
  echo "==> installed under C:\\$FOLDER\\Palisade Demo"
  (cd "$PRODUCT" && find . -mindepth 1 | sort | sed 's|^\./|    |')
  if [ -f "$PRODUCT/Uninstall/Install.LOG" ]; then
    echo "==> Install.LOG"
    tr -d '\r' <"$PRODUCT/Uninstall/Install.LOG" | sed 's/^/    /'
  fi
  echo "==> PATH is now: $(system_path)"
else
  echo "==> nothing under C:\\$FOLDER\\Palisade Demo"
fi

# The product is removed again the way a person removes it in Windows: the
# UninstallString of its Uninstall key, run with that exact command line; its
# question is answered with Yes.
QUERY="$BUILD/demo-query.txt"
"$LOADER" reg query "$KEY" /v UninstallString >"$QUERY" 2>&1 || true
COMMAND="$(tr -d '\r' <"$QUERY" | sed -n 's/^ *UninstallString *REG_SZ *//p')"
if [ -n "$COMMAND" ]; then
  echo "==> the Uninstall key is $KEY"
  echo "==> uninstalling with: $COMMAND"
  PROGRAM="${COMMAND#\"}"; PROGRAM="${PROGRAM%%\"*}"
  ARGUMENTS="${COMMAND:$((${#PROGRAM} + 3))}"
  drive --walk "$(winpath "$PICTURES/uninstall")" "$PROGRAM" $ARGUMENTS
  # The uninstaller removes itself through a batch after it ends; wait for it.
  for _ in $(seq 1 60); do [ -d "$PRODUCT" ] || break; sleep 1; done
  if [ -d "$PRODUCT" ]; then
    echo "==> left behind under C:\\$FOLDER\\Palisade Demo:"
    (cd "$PRODUCT" && find . -mindepth 1 | sort | sed 's|^\./|    |')
  else
    echo "==> C:\\$FOLDER\\Palisade Demo is gone"
  fi
  # One named value: Wine's reg crashes on listing an empty string value.
  if "$LOADER" reg query "$KEY" /v DisplayName >"$QUERY" 2>&1; then
    echo "==> the Uninstall key is still there"
  else
    echo "==> the Uninstall key is gone"
  fi
  echo "==> PATH is again: $(system_path)"
else
  echo "==> no Uninstall key at $KEY"
fi
echo "==> pictures of every page: $PICTURES"
