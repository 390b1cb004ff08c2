#!/usr/bin/env bash
# Lists, one path a line and sorted, every file or folder in the machine's
# fixed places that carries one of the installer's own names: its database,
# lock and debug log, its working, log and install folders, its temporary and
# trace files. With a stamp file as argument, only those changed since it:
# scripts/test.sh stamps before the tests and lists after them, so that a
# file of ours that was there before does not hide a test that writes it.
set -euo pipefail
newer=()
[ $# -eq 0 ] || newer=(-newer "$1")
names=(
  -name installdebug.txt -o -name installer.xml -o -name 'installer.xml.*'
  -o -name installer.lock -o -name korvane -o -name korvaneinstaller
  -o -name 'korvaneinstaller-self-*' -o -name 'zodezaduva-*.log'
  -o -name '.korvane-??????' -o -name '.korvane-new.*'
)
places=()
for place in /var/tmp /var/log /etc /opt /var/lib /var/backups; do
  [ -d "$place" ] && places+=("$place")
done
{
  [ ${#places[@]} -eq 0 ] || find "${places[@]}" \( "${names[@]}" \) "${newer[@]}" -print 2>/dev/null || true
  # /tmp holds the tests' own folders: only its top level is the program's.
  find /tmp -maxdepth 1 \( -name 'zodezaduva-*.log' -o -name 'korvaneinstaller-self-*' \
    -o -name '.korvane-??????' -o -name installdebug.txt \) "${newer[@]}" -print 2>/dev/null || true
} | LC_ALL=C sort
