#!/usr/bin/env bash
# The optimized builder on a large generated product: one large file cut from
# the corpus's DLLs (cycled) and thousands of small files cut from its texts,
# built at level 9 on every core. Prints rows "name | value | goal".
#
#   bench/builder.sh BUILDER RUNTIME CORPUS_LIST ZLIB9_MB_PER_S
#
# PALISADE_BENCH_LARGE_MIB (default 300) and PALISADE_BENCH_SMALL_FILES
# (default 3000) size the product; it is made once under the build folder.
set -euo pipefail

builder="$1" runtime="$2" corpus="$3" zlib9="$4"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${PALISADE_BUILD:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
large_mib="${PALISADE_BENCH_LARGE_MIB:-300}"
small_files="${PALISADE_BENCH_SMALL_FILES:-3000}"
product="$BUILD/bench/product-${large_mib}m-${small_files}"

if [ ! -f "$product/palisade.toml" ]; then
  rm -rf "$product"
  mkdir -p "$product/files"
  python3 - "$corpus" "$product" "$large_mib" "$small_files" <<'PY'
import os, sys
corpus, product, large_mib, small_files = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
dlls, texts = [], []
for line in open(corpus):
    part, _, path = line.rstrip("\n").partition("\t")
    (dlls if part == "dll" else texts).append(path)
want = large_mib << 20
with open(os.path.join(product, "files", "large.bin"), "wb") as out:
    written = 0
    while written < want:
        for path in dlls:
            data = open(path, "rb").read()[: want - written]
            out.write(data)
            written += len(data)
            if written >= want:
                break
text = b"".join(open(p, "rb").read() for p in texts)
at = 0
for i in range(small_files):
    size = 200 + (i * 7919) % 12000
    if at + size > len(text):
        at = 0
    folder = os.path.join(product, "files", "small", "%02d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%04d.txt" % i), "wb") as out:
        out.write(text[at : at + size])
    at += size
with open(os.path.join(product, "palisade.toml"), "w") as m:
    m.write('[product]\nname = "Bench Product"\nversion = "1.0"\n\n'
            '[setup]\nflags = ["compress-archive", "verify-checksums"]\n'
            'install-folder = "%ProgramsDir%\\\\Bench Product"\n\n'
            '[build]\nlevel = 9\n\n[[files]]\nsource = "files"\n')
PY
fi

input_bytes="$(du -sb "$product/files" | cut -f1)"
out="$BUILD/bench/product-setup.exe"
threads="$(nproc)"
# Wall time and the peak resident memory of the builder process.
read -r seconds peak_kib status < <(python3 - "$builder" "$product/palisade.toml" "$out" "$runtime" "$BUILD/bench/builder.log" <<'PY'
import resource, subprocess, sys, time
builder, manifest, out, runtime, log = sys.argv[1:]
start = time.monotonic()
with open(log, "w") as err:
    status = subprocess.call([builder, manifest, "-o", out, "--stub", runtime], stderr=err)
seconds = time.monotonic() - start
print("%.2f %d %d" % (seconds, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, status))
PY
)
if [ "$status" != 0 ]; then
  echo "bench/builder.sh: the builder failed; see $BUILD/bench/builder.log" >&2
  exit 1
fi
awk -v bytes="$input_bytes" -v s="$seconds" -v kib="$peak_kib" -v zlib="$zlib9" -v threads="$threads" \
    -v files="$((small_files + 1))" -v out_bytes="$(stat -c %s "$out")" 'BEGIN {
  mbps = bytes / s / 1e6
  printf "builder level 9, %d threads: speed / zlib -9 (one thread) | %.2fx (%.1f MB/s; %d files, %.0f MiB in %.1f s, installer %.0f MiB) | >= 1x\n",
    threads, (zlib > 0 ? mbps / zlib : 0), mbps, files, bytes / 1048576, s, out_bytes / 1048576
  printf "builder peak memory (VmHWM) | %.0f MiB | O(block size x threads): 4 MiB blocks, %d threads\n", kib / 1024, threads
}'
