#!/usr/bin/env bash
# CI: deps.sh waits while another program holds apt's and dpkg's locks.
# A helper process holds the four lock files (fcntl locks, as apt and dpkg
# take them) for a few seconds; deps.sh started meanwhile must say that it
# waits, wait, and succeed once they are free. The holder is ended by its
# process id on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
hold_s=${1:-6}
# The lock files are root's: from another account the holder runs through
# sudo, as deps.sh's apt-get does, and is ended the same way.
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
work=$(mktemp -d)
holder=
cleanup() {
  if [ -n "$holder" ]; then
    "${sudo_cmd[@]}" kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"${sudo_cmd[@]}" python3 - "$hold_s" >"$work/held" <<'PY' &
import fcntl, os, sys, time
fds = []
for path in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock",
             "/var/lib/apt/lists/lock", "/var/cache/apt/archives/lock"):
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    fds.append(fd)
print("held", flush=True)
time.sleep(float(sys.argv[1]))
PY
holder=$!
for _ in $(seq 100); do
  grep -q held "$work/held" && break
  kill -0 "$holder" 2>/dev/null || { echo "check_deps_lock: the lock holder ended early" >&2; exit 1; }
  sleep 0.1
done
grep -q held "$work/held" || { echo "check_deps_lock: the locks were not taken" >&2; exit 1; }

start=$SECONDS
status=0
KORVANE_APT_LOCK_WAIT=120 bash scripts/deps.sh >"$work/out" 2>&1 || status=$?
took=$((SECONDS - start))
cat "$work/out"
fail=
[ "$status" -eq 0 ] || fail="deps.sh failed with status $status while the locks were held"
[ -n "$fail" ] || [ "$took" -ge $((hold_s - 1)) ] || fail="deps.sh ended after ${took}s, before the locks were free"
[ -n "$fail" ] || grep -q '^Another apt or dpkg is using the package system; waiting' "$work/out" ||
  fail="deps.sh did not say that it waits"
[ -n "$fail" ] || grep -Eq 'Could not get lock|Waiting for cache lock' "$work/out" ||
  fail="deps.sh did not show apt's own message on the held lock"
if [ -n "$fail" ]; then
  echo "check_deps_lock: $fail" >&2
  exit 1
fi
echo "check_deps_lock: deps.sh waited ${took}s for the held locks and succeeded"
