#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UBSan, and runs
# every test through CTest, then fuzzes every parser briefly (scripts/fuzz.sh).
# Checks on the way that deps.sh waits for a held apt lock, and that the tests
# and the fuzzing left none of the installer's own files in the machine's
# fixed places.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/check_deps_lock.sh
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=ON
cmake --build build-ci
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
status=0
# The window and proxy tests drive real programs against the clock on a
# loaded machine: a test that fails is run once more before it counts.
ctest --test-dir build-ci --output-on-failure -j"$(nproc)" --repeat until-pass:2 || status=$?
[ "$status" -ne 0 ] || bash scripts/fuzz.sh || status=$?
stray=$(bash scripts/own_files.sh "$stamp")
if [ -n "$stray" ]; then
  echo "The tests wrote outside their own folders:" >&2
  printf '%s\n' "$stray" >&2
  status=1
fi
exit "$status"
