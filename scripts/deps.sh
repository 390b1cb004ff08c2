#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on Debian 12.
set -euo pipefail
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libssl-dev libbz2-dev libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev \
  nginx-light squid-openssl tinyproxy microsocks openssl bzip2 tar curl tmux \
  passwd login clang-14 libclang-rt-14-dev python3 \
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth x11-apps imagemagick xdotool openbox strace >/dev/null
