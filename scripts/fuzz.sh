#!/usr/bin/env bash
# CI's short fuzzing pass: every target about 20 seconds, every kept
# reproducer replayed. Longer runs: see "Fuzzing" in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
exec fuzz/run.sh "${FUZZ_SECONDS:-20}"
