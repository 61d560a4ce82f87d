# Wine prefixes of this project (the test prefix and the demo prefix).
# Sourced by ./run and tools/demo.sh; WINEPREFIX names the prefix.
#
# A prefix is created once and given, on every use, the settings that a run
# without a window manager and without a person at the screen needs:
#   - X11 Driver "Managed" = "N": without a window manager a modal dialog
#     otherwise returns about two seconds after it ended, and a maximized
#     popup snaps back to 2x2 pixels;
#   - WineDbg "ShowCrashDialog" = 0: an unhandled exception otherwise blocks
#     on Wine's own crash dialog forever.
# Wine's output goes to files, never into a pipe: Wine's service processes
# inherit a pipe and keep its reader waiting.

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

# Where Wine's 32-bit PE DLLs live when its WoW64 mode is ready.
WINE_I386_DLLS=/usr/lib/x86_64-linux-gnu/wine/i386-windows

wine_loader() {
  if command -v wine64 >/dev/null 2>&1; then echo wine64
  elif [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64
  else echo wine; fi
}

wineserver_bin() {
  if command -v wineserver >/dev/null 2>&1; then echo wineserver
  elif [ -x /usr/lib/wine/wineserver64 ]; then echo /usr/lib/wine/wineserver64
  else echo /usr/lib/wine/wineserver; fi
}

# Creates the prefix when it is missing (or was made before Wine could run
# 32-bit programs: such a prefix has no syswow64 folder and is made anew),
# starts a persistent wineserver for it, boots it and writes the settings
# above, then reads them back. Needs a display. Wine's output goes to
# LOG-FILE. Stop the server with stop_wine_server.
prepare_wine_prefix() { # log-file
  local log="$1" loader server
  loader="$(wine_loader)"; server="$(wineserver_bin)"
  : >"$log"
  if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINE_I386_DLLS/ntdll.dll" ] \
     && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    echo "==> $WINEPREFIX predates Wine's 32-bit DLLs: making it anew" >&2
    "$server" -k >>"$log" 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "==> creating Wine prefix $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    "$loader" wineboot -i >>"$log" 2>&1 || true
    "$server" -w >>"$log" 2>&1 || true  # let the server that booted the prefix finish
  fi
  # A server that is already up for this prefix is fine: it is the one we use.
  "$server" -p >>"$log" 2>&1 || echo "==> wineserver -p: a server is already running for $WINEPREFIX" >&2
  "$loader" wineboot >>"$log" 2>&1 || true
  "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1 || true
  "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log" 2>&1 || true
  local check="$WINEPREFIX.settings"
  { "$loader" reg query 'HKCU\Software\Wine\X11 Driver' /v Managed
    "$loader" reg query 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog; } >"$check" 2>>"$log" || true
  if ! tr -d '\r' <"$check" | grep -Eq '^ +Managed +REG_SZ +N$' \
     || ! tr -d '\r' <"$check" | grep -Eq '^ +ShowCrashDialog +REG_DWORD +0x0$'; then
    echo "==> the settings of $WINEPREFIX did not take; the registry says:" >&2
    cat "$check" >&2
    return 1
  fi
}

stop_wine_server() { # log-file
  local server; server="$(wineserver_bin)"
  "$server" -k >>"$1" 2>&1 || true
  "$server" -w >>"$1" 2>&1 || true
}

# A drive of 1 MB whose file system has room for one more folder and no
# file, mapped as drive S: of the prefix: the destination page meets a real
# drive with too little space, and a folder that takes no file. It is a tmpfs
# of four inodes: its root, the volume's label and serial number (which Wine
# reads from these files when the file system has none of its own) and one
# folder. Mounting needs the right to mount; where it is missing nothing is
# mapped and PALISADE_SMALL_DRIVE stays unset (the tests that need the drive
# skip). Each call gives a fresh, empty drive; map it before the prefix
# starts, or Wine's mount manager does not know it.
mount_small_drive() { # mount-point
  local point="$1"
  unmount_small_drive "$point"
  unset PALISADE_SMALL_DRIVE
  mkdir -p "$point"
  mount -t tmpfs -o size=1m,nr_inodes=4,mode=0777 palisade-small "$point" 2>/dev/null || return 0
  printf 'PALISADE' >"$point/.windows-label"
  printf '5a11d15c' >"$point/.windows-serial"
  # Wine lays out drive C and Z only when it makes the dosdevices folder
  # itself, so for a prefix not made yet they are laid out here as Wine would.
  if [ ! -d "$WINEPREFIX/dosdevices" ]; then
    mkdir -p "$WINEPREFIX/dosdevices" "$WINEPREFIX/drive_c"
    ln -sfn ../drive_c "$WINEPREFIX/dosdevices/c:"
    ln -sfn / "$WINEPREFIX/dosdevices/z:"
  fi
  ln -sfn "$point" "$WINEPREFIX/dosdevices/s:"
  export PALISADE_SMALL_DRIVE=S
}

unmount_small_drive() { # mount-point
  rm -f "$WINEPREFIX/dosdevices/s:"
  if mountpoint -q "$1" 2>/dev/null; then umount "$1" || true; fi
}
