#!/usr/bin/env bash
# Compares radiv_create_archive and radiv_extract_archive with tar -cjf and
# tar -xjf on the same generated tree (~200 MB, mixed sizes) in one run.
# Usage: bench/radiv/compare_tar.sh BUILD_DIR   (built with -DKORVANE_BENCH=ON)
set -euo pipefail
driver="$(realpath "${1:?build dir}")/out/radiv_bench_driver"
[ -x "$driver" ] || { echo "no $driver: build with -DKORVANE_BENCH=ON" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/radiv_bench_XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The tree: many small text-like files, some medium ones, a few large ones;
# partly compressible so bzip2 does real work.
python3 - "$work/src/pkg" <<'PY'
import os, random, sys
root = sys.argv[1]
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
sizes = [rng.randint(100, 20000) for _ in range(4000)] + \
        [rng.randint(100000, 2000000) for _ in range(120)] + [20_000_000] * 3
total = 0
for i, n in enumerate(sizes):
    d = os.path.join(root, f"d{i % 37}", f"s{i % 5}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i}"), "wb") as f:
        f.write(content(n))
    total += n
print(f"tree: {len(sizes)} files, {total / 1e6:.1f} MB")
PY

secs() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
cd "$work/src"
t_tar_c=$(secs tar -cjf "$work/t.tar.bz2" ./pkg)
t_rad_c=$(secs "$driver" create "$work/r.marc" ./pkg)
mkdir -p "$work/x1" "$work/x2"
t_tar_x=$(secs tar -xjf "$work/t.tar.bz2" -C "$work/x1")
t_rad_x=$(secs "$driver" extract "$work/r.marc" "$work/x2")
peak=$("$driver" extract "$work/r.marc" "$work/x3" | awk '/peak_rss_kib/ {print $2}')
diff -r "$work/x1/pkg" "$work/x2/pkg" >/dev/null && echo "trees identical"
printf 'archive sizes: tar.bz2 %s, marc %s bytes\n' "$(stat -c %s "$work/t.tar.bz2")" "$(stat -c %s "$work/r.marc")"
printf 'create : tar %.2fs radiv %.2fs ratio %.3f\n' "$t_tar_c" "$t_rad_c" "$(echo "$t_rad_c / $t_tar_c" | bc -l)"
printf 'extract: tar %.2fs radiv %.2fs ratio %.3f\n' "$t_tar_x" "$t_rad_x" "$(echo "$t_rad_x / $t_tar_x" | bc -l)"
printf 'extract peak RSS: %s KiB\n' "$peak"
