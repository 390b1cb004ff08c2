#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on Debian 12.
# While another apt or dpkg holds the package locks (an unattended upgrade,
# another install) this waits for them, up to KORVANE_APT_LOCK_WAIT seconds
# (default 600), and says so.
set -euo pipefail
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
wait_s=${KORVANE_APT_LOCK_WAIT:-600}
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# sudo drops the environment: env carries the settings. Messages in English,
# since the lock is recognised by apt's own words.
apt_get() {
  "${sudo_cmd[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout="$wait_s" "$@"
}

said=
say_waiting() {
  [ -z "$said" ] || return 0
  said=1
  echo "Another apt or dpkg is using the package system; waiting for it to finish (up to $wait_s s)." >&2
}

# Only for the message: apt itself decides whether it gets the lock.
lock_held() {
  local held
  held=$("${sudo_cmd[@]}" lslocks -n -o PATH 2>/dev/null) || return 1
  local lock
  for lock in "${locks[@]}"; do
    grep -qxF -- "$lock" <<<"$held" && return 0
  done
  return 1
}

# apt-get update takes the lists' lock without waiting, whatever the
# timeout: try again while that is what it failed on.
update() {
  local deadline=$((SECONDS + wait_s)) out shown=
  until out=$(apt_get update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      printf '%s\n' "$out" >&2
      return 1
    fi
    say_waiting
    if [ -z "$shown" ]; then
      shown=1
      grep -m1 'Could not get lock' <<<"$out" >&2 || true
    fi
    sleep 2
  done
  [ -z "$out" ] || printf '%s\n' "$out" >&2
}

lock_held && say_waiting
update
lock_held && say_waiting
# apt waits for the dpkg lock itself (DPkg::Lock::Timeout); of its output only
# its first "Waiting for cache lock" line is shown.
apt_get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libssl-dev libbz2-dev libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev \
  nginx-light squid-openssl tinyproxy microsocks openssl bzip2 tar curl tmux \
  passwd login clang-14 libclang-rt-14-dev python3 libxml2-utils \
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth x11-apps imagemagick xdotool openbox strace |
  awk '/^Waiting for cache lock/ && !seen++ { print; fflush() }'
