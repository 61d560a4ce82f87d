#!/usr/bin/env bash
# End-to-end install benchmark: a generated product (one large file and
# thousands of small ones) is built into installers that read their archive
# from the image and from the file, and each is installed with /a under Wine.
# Its time is set against `xcopy /E /I /Q` of the same tree in the same
# prefix, and the installer's peak memory is the VmHWM of its Wine process,
# sampled from /proc while it runs. The fastest of a few rounds of each;
# the ratios are what counts. Prints `name | value | goal` lines on stdout; the details go to
# build/bench-e2e/.
#
# Needs ./run build (the runtime of PALISADE_E2E_TREE, default win64). The
# builder is the optimized one of the bench tree, built here when missing.
# PALISADE_E2E_BIG_MIB (300), PALISADE_E2E_SMALL (3000) and
# PALISADE_E2E_LEVEL (1) size the product and its compression, and
# PALISADE_E2E_METHOD (lz) names the archive method (its rows then name it);
# PALISADE_E2E_RUNS (3) is the number of timed rounds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${PALISADE_BUILD:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
TREE="${PALISADE_E2E_TREE:-win64}"
BIG_MIB="${PALISADE_E2E_BIG_MIB:-300}"
SMALL="${PALISADE_E2E_SMALL:-3000}"
LEVEL="${PALISADE_E2E_LEVEL:-1}"
RUNS="${PALISADE_E2E_RUNS:-3}"
METHOD="${PALISADE_E2E_METHOD:-lz}"
ROW="install e2e"
[ "$METHOD" = lz ] || ROW="install e2e, $METHOD level $LEVEL"

. "$ROOT/tools/wine_prefix.sh"

# Wine needs a display for the progress window.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

WORK="$BUILD/bench-e2e"
mkdir -p "$WORK"
LOG="$WORK/bench.log"
: >"$LOG"
note() { printf '%s\n' "$*" >>"$LOG"; }

RUNTIME="$BUILD/$TREE/palisade-setup.exe"
[ -f "$RUNTIME" ] || { echo "install e2e: $RUNTIME is missing (./run build)" >&2; exit 1; }

BUILDER="$BUILD/bench/palisade-build"
if [ ! -f "$BUILD/bench/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALISADE_BENCH=ON \
    -DPALISADE_WERROR=ON >>"$LOG" 2>&1
fi
cmake --build "$BUILD/bench" --target palisade-build >>"$LOG" 2>&1

# ---------------------------------------------------------------- product
# Made once for its parameters: the large file is Wine's PE DLLs laid end to
# end (real code, compressible as programs are), the small ones are slices of
# it of 1 to 16 KiB in folders of 100.
PRODUCT="$WORK/product"
STAMP="$WORK/product.stamp"
PARAMS="big=$BIG_MIB small=$SMALL"
if [ ! -f "$STAMP" ] || [ "$(cat "$STAMP")" != "$PARAMS" ]; then
  rm -rf "$PRODUCT" "$STAMP"
  python3 - "$PRODUCT" "$BIG_MIB" "$SMALL" <<'EOF'
import os, sys
root, big_mib, small = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
dlls = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
names = sorted(n for n in os.listdir(dlls) if n.endswith(".dll"))
os.makedirs(root)
target = big_mib << 20
written = 0
with open(os.path.join(root, "big.bin"), "wb") as out:
    while written < target:
        for n in names:
            with open(os.path.join(dlls, n), "rb") as f:
                data = f.read()[: target - written]
            out.write(data)
            written += len(data)
            if written >= target:
                break
with open(os.path.join(root, "big.bin"), "rb") as f:
    source = f.read(64 << 20)
for i in range(small):
    folder = os.path.join(root, "d%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    size = 1024 + (i * 7919) % (15 * 1024)
    start = (i * 104729) % (len(source) - size)
    with open(os.path.join(folder, "f%04d.dat" % i), "wb") as f:
        f.write(source[start:start + size])
EOF
  echo "$PARAMS" >"$STAMP"
fi

# The manifest lists every file of the product.
manifest() { # archive-source
  printf '[product]\nname = "Bench Product"\nversion = "1.0"\npublisher = "Palisade Bench"\n\n'
  printf '[setup]\nflags = ["compress-archive", "verify-checksums"]\narchive-source = "%s"\n\n' "$1"
  printf '[build]\nlevel = %s\nmethod = "%s"\n\n' "$LEVEL" "$METHOD"
  (cd "$PRODUCT" && find . -type f | LC_ALL=C sort | sed 's|^\./||') | while IFS= read -r f; do
    printf '[[files]]\nsource = "product/%s"\nname = "%s"\n\n' "$f" "$f"
  done
}

export WINEPREFIX="$BUILD/wineprefix-bench"
prepare_wine_prefix "$WORK/wine.log" >>"$LOG" 2>&1
trap 'stop_wine_server "$WORK/wine.log"' EXIT
LOADER="$(wine_loader)"
STAGE="$WINEPREFIX/drive_c/bench"
rm -rf "$STAGE"
mkdir -p "$STAGE"

seconds_since() { awk -v a="$(date +%s.%N)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }

for source in image file; do
  manifest "$source" >"$WORK/$source.toml"
  start=$(date +%s.%N)
  "$BUILDER" "$WORK/$source.toml" -o "$STAGE/setup-$source.exe" --stub "$RUNTIME" >>"$LOG" 2>&1
  note "built setup-$source.exe in $(seconds_since "$start") s"
done

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The file cache is warmed first, so that every run reads from memory.
warm() { find "$PRODUCT" "$STAGE" -type f -exec cat {} + >/dev/null; }

# Runs "$@" under Wine and prints its seconds; with a pattern, also the
# largest VmHWM (KiB) of the processes whose command line holds it, and their
# CPU seconds (user + system, as last sampled: a diagnostic for the log, far
# less noisy than the wall time on a shared machine).
timed() { # pattern command...
  local pattern="$1"; shift
  local start peak=0
  local -A ticks=()
  start=$(date +%s.%N)
  "$@" >>"$LOG" 2>&1 &
  local runner=$!
  while kill -0 "$runner" 2>/dev/null; do
    if [ -n "$pattern" ]; then
      for pid in $(pgrep -f "$pattern" || true); do
        local hwm used
        hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
        used=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{print $12 + $13}' || true)
        [ -n "$used" ] && ticks[$pid]=$used
      done
    fi
    sleep 0.02
  done
  wait "$runner" || true
  local total=0 t
  for t in "${ticks[@]}"; do total=$((total + t)); done
  echo "$(seconds_since "$start") $peak $(awk -v t="$total" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')"
}

# The first Wine program of a fresh server pays for starting the prefix's
# services (2 to 3 times a later xcopy here): an untimed copy goes first, so
# that the reference is timed as warm as the installers after it. Then
# RUNS rounds of xcopy, image and file install, interleaved so that each
# round meets the same load; each takes its fastest round (the machine is
# shared: a slow round measures the neighbours), the peak memory is the
# largest of all rounds.
rm -rf "$STAGE/xcopy"
warm
timed "" "$LOADER" xcopy /E /I /Q "$(winpath "$PRODUCT")" 'C:\bench\xcopy' >/dev/null

declare -A best peak same
for source in xcopy image file; do best[$source]=""; peak[$source]=0; same[$source]=yes; done
faster() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }
for round in $(seq "$RUNS"); do
  rm -rf "$STAGE/xcopy"
  warm
  read -r seconds _ < <(timed "" "$LOADER" xcopy /E /I /Q "$(winpath "$PRODUCT")" 'C:\bench\xcopy')
  note "round $round xcopy: $seconds s, load $(cut -d' ' -f1 /proc/loadavg)"
  faster "$seconds" "${best[xcopy]}" && best[xcopy]=$seconds
  for source in image file; do
    dest="$STAGE/dest-$source"
    rm -rf "$dest"
    warm
    read -r seconds kib cpu < <(timed "setup-$source.exe" "$LOADER" "C:\\bench\\setup-$source.exe" /a \
      "/d:C:\\bench\\dest-$source")
    note "round $round $source: $seconds s, VmHWM $kib KiB, CPU $cpu s, load $(cut -d' ' -f1 /proc/loadavg)"
    faster "$seconds" "${best[$source]}" && best[$source]=$seconds
    [ "$kib" -gt "${peak[$source]}" ] && peak[$source]=$kib
    diff -rq "$PRODUCT" "$dest" >>"$LOG" 2>&1 || same[$source]=no
  done
done

big_bytes=$(stat -c %s "$PRODUCT/big.bin")
block_mib=4  # the builder's default block size
[ "$METHOD" = zstd ] && block_mib=16  # that of the zstd method
image_mib=$(( ($(stat -c %s "$STAGE/setup-image.exe") + (1 << 20) - 1) >> 20 ))
printf '%s: product | %s MiB file + %s small files | -\n' "$ROW" "$((big_bytes >> 20))" "$SMALL"
printf '%s: xcopy /E /I /Q (fastest of %s) | %.2f s | -\n' "$ROW" "$RUNS" "${best[xcopy]}"

for source in image file; do
  ratio=$(awk -v a="${best[$source]}" -v b="${best[xcopy]}" 'BEGIN { printf "%.3f", a / b }')
  peak_mib=$(( (peak[$source] + 1023) / 1024 ))
  if [ "$source" = image ]; then
    goal="<= $((image_mib + 64 + 2 * block_mib)) MiB (image $image_mib + 64 + 2 blocks)"
  else
    goal="<= $((64 + 2 * block_mib)) MiB (64 + 2 blocks)"
  fi
  printf '%s (%s): installed tree equals the product | %s | yes\n' "$ROW" "$source" "${same[$source]}"
  printf '%s (%s): time / xcopy | %.2fx (%.2f s) | <= 1.10x\n' "$ROW" "$source" "$ratio" "${best[$source]}"
  printf '%s (%s): installer peak memory (VmHWM) | %s MiB | %s\n' "$ROW" "$source" "$peak_mib" "$goal"
done
