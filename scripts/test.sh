#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UBSan, and runs
# every test through CTest, then fuzzes every parser briefly (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=ON
cmake --build build-ci
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-ci --output-on-failure -j"$(nproc)"
bash scripts/fuzz.sh
