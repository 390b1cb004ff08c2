#!/usr/bin/env bash
# Builds the fuzz targets with clang, replays every kept reproducer
# (fuzz/reproducers/TARGET/*) and fuzzes each target for SECONDS (default 20)
# from a seed corpus that fuzz/seeds.py writes. Any crash, hang, leak or
# failed check fails the run; new findings are left in the build folder.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-4}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work="$build/fuzz-work"
# The targets' own files and the engine's debug log stay in the run's
# folder: nothing is written into the machine's /tmp or /var/tmp.
scratch="$(pwd)/$work/scratch"
rm -rf "$scratch" "$work/seeds"
mkdir -p "$scratch"
export TMPDIR="$scratch" TEMP="$scratch" KORVANE_ROOT="$scratch"
trap 'rm -rf "$scratch"' EXIT
python3 fuzz/seeds.py "$work/seeds"
failed=()
for t in "${targets[@]}"; do
  bin="$build/out/fuzz_$t"
  if [ -d "fuzz/reproducers/$t" ] && ls "fuzz/reproducers/$t"/* >/dev/null 2>&1; then
    echo "== $t: replaying kept reproducers"
    "$bin" -rss_limit_mb=2048 -timeout=10 "fuzz/reproducers/$t"/* >"$work/$t.replay.log" 2>&1 ||
      { failed+=("$t (reproducer)"); tail -30 "$work/$t.replay.log"; continue; }
  fi
  echo "== $t: fuzzing ${seconds}s"
  corpus="$work/corpus/$t"
  mkdir -p "$corpus" "$work/findings/$t"
  cp -n "$work/seeds/$t"/* "$corpus"/ 2>/dev/null || true
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
      -artifact_prefix="$work/findings/$t/" -print_final_stats=0 "$corpus" >"$work/$t.log" 2>&1; then
    failed+=("$t")
    tail -40 "$work/$t.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]} (findings in $work/findings)" >&2
  exit 1
fi
echo "fuzzing: no findings"
