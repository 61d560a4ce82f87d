#!/usr/bin/env bash
# Prints the path of the benchmark corpus: a list file, one path a line, of
# files every machine has after ./run deps, chosen the same way everywhere:
#   - PE DLLs that Wine ships: in name order (C locale), the files of 64 KiB
#     to 4 MiB, every fourth one, until 24 MiB are listed;
#   - every licence text in /usr/share/common-licenses (regular files only,
#     so the links to the same texts do not count twice).
# Each line starts with the part's name, a tab, then the path.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${PALISADE_BUILD:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
DLLS=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
LICENSES=/usr/share/common-licenses
LIMIT=$((24 * 1024 * 1024))

mkdir -p "$BUILD"
list="$BUILD/corpus.list"
tmp="$list.tmp"
: >"$tmp"

total=0
index=0
while IFS= read -r file; do
  size=$(stat -c %s "$file")
  ((size >= 65536 && size <= 4194304)) || continue
  index=$((index + 1))
  ((index % 4 == 0)) || continue
  printf 'dll\t%s\n' "$file" >>"$tmp"
  total=$((total + size))
  ((total < LIMIT)) || break
done < <(find "$DLLS" -maxdepth 1 -type f -name '*.dll' | LC_ALL=C sort)

find "$LICENSES" -maxdepth 1 -type f | LC_ALL=C sort | sed 's/^/text\t/' >>"$tmp"

if ! grep -q '^dll' "$tmp"; then
  echo "corpus.sh: no DLLs under $DLLS (run ./run deps)" >&2
  exit 1
fi
mv "$tmp" "$list"
echo "$list"
