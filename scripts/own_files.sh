#!/usr/bin/env bash
# Lists, one path a line and sorted, every file or folder in the machine's
# fixed places that carries one of the installer's own names: its database,
# lock and debug log, its working, log and install folders, its temporary and
# trace files. scripts/test.sh compares the list before and after the tests:
# a test writes only below its own temporary folders.
set -euo pipefail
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
  [ ${#places[@]} -eq 0 ] || find "${places[@]}" \( "${names[@]}" \) -print 2>/dev/null || true
  # /tmp holds the tests' own folders: only its top level is the program's.
  find /tmp -maxdepth 1 \( -name 'zodezaduva-*.log' -o -name 'korvaneinstaller-self-*' \
    -o -name '.korvane-??????' -o -name installdebug.txt \) -print 2>/dev/null || true
} | LC_ALL=C sort
