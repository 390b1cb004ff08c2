#!/usr/bin/env bash
# Installs the dependencies, builds, makes a demo folder (default ./demo) and
# starts korvaneinstaller_console on it with KORVANE_ROOT set to that folder:
# the installer first installs itself there, then runs from where it was
# installed. Nothing outside the demo folder is written.
# Usage: scripts/demo.sh [DEMO_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
demo=${1:-demo}
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo runs: the program, its module and the archive writer.
cmake --build build --target korvaneinstaller korvane_make_archive
# The installer works as root (owners, modes); sudo keeps KORVANE_ROOT only
# when it is passed through env.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# A folder left by an earlier demo starts afresh; any other is left alone.
if [ -e "$demo" ]; then
  if [ ! -e "$demo/.korvane-demo" ]; then
    echo "$demo exists and is not a demo folder; name another one" >&2
    exit 1
  fi
  "${as_root[@]}" rm -rf "$demo"
fi
bash scripts/make_demo.sh build "$demo"
demo=$(cd "$demo" && pwd)
"${as_root[@]}" env KORVANE_ROOT="$demo" "$demo/installer/korvaneinstaller_console" \
  --quiet --quiet --accept-paths --install-self-only </dev/null >/dev/null
echo "The installer is installed in $demo/opt/korvaneinstaller."
echo "Choose O (offline installation) and give the directory $demo/offline."
exec "${as_root[@]}" env KORVANE_ROOT="$demo" "$demo/opt/korvaneinstaller/korvaneinstaller_console"
