#!/usr/bin/env bash
# The archive's two methods on the bench corpus against xz: the corpus's
# files as one product, built at level 9 with each method (on every core),
# inspected and extracted by the builder (one core, through the installer's
# archive reader), and the same files as one solid stream through `xz -9e`
# and `xz -d` (one thread each). Prints rows "name | value | goal".
#
#   bench/method.sh BUILDER RUNTIME CORPUS_LIST
set -euo pipefail

builder="$1" runtime="$2" corpus="$3"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${PALISADE_BUILD:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
work="$BUILD/bench/method"
rm -rf "$work"
mkdir -p "$work/files"
i=0
while IFS=$'\t' read -r _ path; do
  i=$((i + 1))
  cp "$path" "$work/files/$(printf '%03d' "$i")-$(basename "$path")"
done <"$corpus"
input_bytes="$(du -sb "$work/files" | cut -f1)"
cat "$work"/files/* >"$work/solid.bin"

seconds() { # command...: prints the wall time of the command
  python3 -c 'import subprocess, sys, time
start = time.monotonic(); subprocess.check_call(sys.argv[1:], stdout=subprocess.DEVNULL)
print("%.3f" % (time.monotonic() - start))' "$@"
}

xz_build="$(seconds sh -c "xz -9e -T1 -c '$work/solid.bin' >'$work/solid.xz'")"
xz_bytes="$(stat -c %s "$work/solid.xz")"
xz_decode="$(seconds sh -c "xz -d -T1 -c '$work/solid.xz' >/dev/null")"

for method in lz zstd; do
  cat >"$work/$method.toml" <<TOML
[product]
name = "Method Bench"
version = "1.0"

[setup]
flags = ["compress-archive", "verify-checksums"]

[build]
level = 9
method = "$method"

[[files]]
source = "files"
TOML
  build_s="$(seconds "$builder" "$work/$method.toml" -o "$work/$method.exe" --stub "$runtime" -q)"
  bytes=$(( $(stat -c %s "$work/$method.exe") - $(stat -c %s "$runtime") ))
  # The inspection decodes every block and checks every checksum, writing
  # nothing: the installer's reading of the archive without the file writes
  # (the decoder alone is the codec bench's row).
  inspect_s="$(seconds "$builder" inspect "$work/$method.exe")"
  rm -rf "$work/out-$method"
  extract_s="$(seconds "$builder" extract "$work/$method.exe" -o "$work/out-$method" -q)"
  # The folder's files come back under its name.
  diff -r "$work/files" "$work/out-$method/files" >&2 || { echo "bench/method.sh: $method extracted other files" >&2; exit 1; }
  awk -v m="$method" -v b="$bytes" -v xz="$xz_bytes" -v inb="$input_bytes" -v s="$build_s" -v xs="$xz_build" \
      -v e="$extract_s" -v i="$inspect_s" -v xd="$xz_decode" 'BEGIN {
    goal = m == "zstd" ? "<= 1.0x" : "-"
    printf "method %s level 9: payload / xz -9e solid (corpus %.1f MB) | %.3fx (%d vs %d bytes) | %s\n", m, inb / 1e6, b / xz, b, xz, goal
    printf "method %s level 9: build time / xz -9e -T1 | %.2fx (%.2f s vs %.2f s) | %s\n", m, s / xs, s, xs, m == "zstd" ? "<= 1.0x" : "-"
    printf "method %s: decode and check speed (inspect, one core) / xz -d -T1 | %.1fx (%.0f MB/s vs %.0f MB/s) | %s\n", m, xd / i, inb / i / 1e6, inb / xd / 1e6, "-"
    printf "method %s: extract speed / xz -d -T1 (one core, with file writes) | %.1fx (%.0f MB/s vs %.0f MB/s) | %s\n", m, xd / e, inb / e / 1e6, inb / xd / 1e6, "-"
  }'
done
