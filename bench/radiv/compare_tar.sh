#!/usr/bin/env bash
# Compares radiv_create_archive and radiv_extract_archive with tar -cjf and
# tar -xjf on the same generated tree (mixed sizes, MB megabytes, default 240)
# in interleaved pairs, and the peak resident memory of both extractions.
# Usage: bench/radiv/compare_tar.sh BUILD_DIR [MB] [PAIRS]
#   (BUILD_DIR built with -DKORVANE_BENCH=ON; a Release build for figures)
set -euo pipefail
here="$(dirname "$(realpath "$0")")"
. "$here/../common/paired.sh"
driver="$(realpath "${1:?build dir}")/out/radiv_bench_driver"
mb=${2:-240}
pairs=${3:-5}
[ -x "$driver" ] || { echo "no $driver: build with -DKORVANE_BENCH=ON" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/radiv_bench_XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The tree: many small text-like files, some medium ones, a few large ones
# (filling up to the size asked for); partly compressible so bzip2 does real
# work.
python3 - "$work/src/pkg" "$mb" <<'PY'
import os, random, sys
root, mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
def content(n):
    out = bytearray()
    while len(out) < n:
        if rng.random() < 0.3:
            out += os.urandom(min(4096, n - len(out)))
        else:
            out += b" ".join(rng.choice(words) for _ in range(200)) + b"\n"
    return bytes(out[:n])
sizes = [rng.randint(100, 20000) for _ in range(4000)] + [rng.randint(100000, 2000000) for _ in range(120)]
left = mb * 1_000_000 - sum(sizes)
while left > 0:
    sizes.append(min(20_000_000, left))
    left -= sizes[-1]
total = 0
for i, n in enumerate(sizes):
    d = os.path.join(root, f"d{i % 37}", f"s{i % 5}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i}"), "wb") as f:
        f.write(content(n))
    total += n
print(f"tree: {len(sizes)} files, {total / 1e6:.1f} MB")
PY

cd "$work/src"
fresh() { rm -rf "$work/x" "$work/t.tar.bz2" "$work/r.marc"; mkdir -p "$work/x"; }
tar_create() { tar -cjf "$work/t.tar.bz2" ./pkg; }
radiv_create() { "$driver" create "$work/r.marc" ./pkg; }
paired "create " "$pairs" tar_create radiv_create fresh

tar -cjf "$work/keep.tar.bz2" ./pkg
"$driver" create "$work/keep.marc" ./pkg >/dev/null
printf 'archive sizes: tar.bz2 %s, marc %s bytes\n' "$(stat -c %s "$work/keep.tar.bz2")" "$(stat -c %s "$work/keep.marc")"
fresh_x() { rm -rf "$work/x"; mkdir -p "$work/x"; }
tar_extract() { tar -xjf "$work/keep.tar.bz2" -C "$work/x"; }
radiv_extract() { "$driver" extract "$work/keep.marc" "$work/x"; }
paired "extract" "$pairs" tar_extract radiv_extract fresh_x

fresh_x; tar_extract; mv "$work/x" "$work/x_tar"
fresh_x; radiv_extract >/dev/null
diff -r "$work/x_tar/pkg" "$work/x/pkg" >/dev/null && echo "trees identical"
fresh_x
tar_peak=$( { /usr/bin/time -f '%M' tar -xjf "$work/keep.tar.bz2" -C "$work/x" >/dev/null; } 2>&1 | tail -1)
bz_peak=$( { /usr/bin/time -f '%M' bzip2 -dc "$work/keep.tar.bz2" >/dev/null; } 2>&1 | tail -1)
fresh_x
ours_peak=$("$driver" extract "$work/keep.marc" "$work/x" | awk '/peak_rss_kib/ {print $2}')
printf 'extract peak RSS: tar %s KiB (its bzip2 %s KiB), radiv %s KiB\n' "$tar_peak" "$bz_peak" "$ours_peak"
