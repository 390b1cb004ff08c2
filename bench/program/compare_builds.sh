#!/usr/bin/env bash
# Time of whole commands of two builds of the installer on the same work, in
# interleaved pairs, each run in a fresh folder (KORVANE_ROOT): how much a
# change costs against an earlier version. The work:
#   install     an unattended offline install of FILES small files
#   upgrade-C-F an upgrade from 1.0.0 to 1.1.0 of a product with C
#               configuration files, each edited by the administrator, beside
#               F other files (only the upgrade is timed)
# Every run is checked: all files installed, every edit kept by the upgrade.
# Prints each pair and, per work, the median ratio NEW / REFERENCE of the
# wall time and of the CPU time (user and system) with their ranges.
# Usage: bench/program/compare_builds.sh REF_BUILD NEW_BUILD [PAIRS] [WORK...]
#   WORK: install-FILES or upgrade-CONFIGS-FILES (default: upgrade-50-0
#   upgrade-100-4000 upgrade-400-4000 install-10000)
# Run as root (the installer sets owners); use Release builds of both.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ref=$(cd "${1:?reference build dir}" && pwd)
new=$(cd "${2:?new build dir}" && pwd)
pairs=${3:-5}
shift $(($# < 3 ? $# : 3))
works=("$@")
[ ${#works[@]} -gt 0 ] || works=(upgrade-50-0 upgrade-100-4000 upgrade-400-4000 install-10000)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/korvane_builds_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root  # each run installs below it, anew

# A product NAME-VERSION with CONFIGS configuration files (etc/cNNNN.conf)
# and FILES small files in folders of 100 (data/dNN/fNNNNN), in an offline
# directory; the files of 1.1.0 differ from those of 1.0.0.
make_package() {
  local name=$1 version=$2 configs=$3 files=$4 offline=$5
  local src=$work/src/$name-$version
  rm -rf "$src"  # another work may have made one of that name
  mkdir -p "$src/etc" "$src/bin" "$offline"
  python3 - "$src" "$version" "$configs" "$files" <<'PY'
import os, sys
src, version, configs, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
for c in range(configs):
    with open(f"{src}/etc/c{c:04d}.conf", "w") as f:
        f.write(f"[main]\r\nversion={version}\r\nport={8000 + c}\r\nname=c{c}\r\n")
for i in range(files):
    d = f"{src}/data/d{i // 100:02d}"
    os.makedirs(d, exist_ok=True)
    with open(f"{d}/f{i:05d}", "w") as f:
        f.write(f"file {i} of {version}\n" * 4)
PY
  printf '#!/bin/sh\necho %s\n' "$version" >"$src/bin/$name"
  local major minor release
  IFS=. read -r major minor release <<<"$version"
  {
    cat <<XML
<?xml version="1.0"?>
<InstallPackage>
  <product>$name</product><ver_major>$major</ver_major><ver_minor>$minor</ver_minor><ver_release>$release</ver_release>
  <DefaultInstallPath>$root/opt/$name</DefaultInstallPath>
  <Files>
    <DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>
    <DefaultDirPerms>0755</DefaultDirPerms><DefaultFilePerms>0644</DefaultFilePerms>
    <File><Name>bin</Name><Type>Dir</Type><DefaultInstallPath>\$install_path\$</DefaultInstallPath></File>
    <File><Name>bin/$name</Name><Type>Exec</Type><chmod>0755</chmod><DefaultInstallPath>\$install_path\$/bin</DefaultInstallPath></File>
XML
    [ "$configs" -gt 0 ] &&
      echo "    <File><Name>etc/*.conf</Name><Type>Conf</Type><chmod>0640</chmod><DefaultInstallPath>\$install_path\$/etc</DefaultInstallPath></File>"
    for d in "$src"/data/d*; do
      [ -d "$d" ] || continue
      local sub=${d#"$src"/}
      echo "    <File><Name>$sub/*</Name><DefaultInstallPath>\$install_path\$/$sub</DefaultInstallPath></File>"
    done
    echo '  </Files>'
    echo '</InstallPackage>'
  } >"$src/package.xml"
  TEMP=$work KORVANE_ROOT=$work "$new/out/korvane_make_archive" "$offline/$name-$version.marc" "$src"
}

offline_list() {  # NAME OLD NEW OFFLINE
  cat >"$4/offline_licenses.xml" <<XML
<?xml version="1.0"?>
<LicenseList><License><id>1</id><product>$1</product><display_name>$1</display_name>
<opsys>MacOSX-ppc</opsys><max_release_version>$2</max_release_version><max_beta_version>$3</max_beta_version>
<official_release_version>$2</official_release_version>
<files><file version="$2">$1-$2.marc</file><file version="$3">$1-$3.marc</file></files></License></LicenseList>
XML
}

# The work's offline directory, made once for both builds.
prepare() {  # WORK
  local w=$1 offline=$work/offline/$1
  [ -d "$offline" ] && return
  case $w in
    install-*) make_package files 1.0.0 0 "${w#install-}" "$offline"
               offline_list files 1.0.0 1.0.0 "$offline" ;;
    upgrade-*) local c=${w#upgrade-}; local f=${c#*-}; c=${c%-*}
               make_package configs 1.0.0 "$c" "$f" "$offline"
               make_package configs 1.1.0 "$c" "$f" "$offline"
               offline_list configs 1.0.0 1.1.0 "$offline" ;;
  esac
}

installer() {  # BUILD ARGS...: the installed copy of that build; wall and CPU seconds in time.txt
  local build=$1 status=0
  shift
  # In milliseconds: a small upgrade takes a tenth of a second.
  local TIMEFORMAT='%3R %3U %3S'
  { time KORVANE_ROOT=$root "$root/opt/korvaneinstaller/korvaneinstaller_console" \
      -q -q -e -l -r -o "$@" </dev/null >"$work/out.txt" 2>&1 || status=$?; } 2>"$work/time.txt"
  [ "$status" -eq 0 ] || { echo "run failed ($build): $*" >&2; tail -5 "$work/out.txt" >&2; exit 1; }
}

fresh_root() {  # BUILD
  rm -rf "$root"
  mkdir -p "$root"
  bash "$here/../../scripts/installer_package.sh" "$1/out" "$root/installer" "$root"
  KORVANE_ROOT=$root "$root/installer/korvaneinstaller_console" -q -q -l -S </dev/null >/dev/null
}

timed() {  # ARGS...: "WALL CPU" seconds of one run of the installer
  installer "$@"
  read -r wall user system <"$work/time.txt"
  echo "$wall $(echo "$user + $system" | bc)"
}

one_run() {  # BUILD WORK: prints the timed wall and CPU seconds
  local build=$1 w=$2 offline=$work/offline/$2 t
  fresh_root "$build"
  case $w in
    install-*)
      sync
      t=$(timed "$build" -d "$offline" -I -V -P files)
      local n
      n=$(find "$root/opt/files/data" -type f | wc -l)
      [ "$n" -eq "${w#install-}" ] || { echo "install of $build holds $n files" >&2; exit 1; }
      ;;
    upgrade-*)
      installer "$build" -d "$offline" -I -V -P configs
      grep -q 1.0.0 "$root/opt/configs/bin/configs" ||
        { echo "install of $build did not install 1.0.0" >&2; exit 1; }
      # The administrator's edit: a port of his own in each file.
      local conf
      for conf in "$root"/opt/configs/etc/*.conf; do
        [ -e "$conf" ] && sed -i 's/^port=\(.*\)\r$/port=edited\1\r/' "$conf"
      done
      sync
      t=$(timed "$build" -d "$offline" -G -B -P configs)
      grep -q 1.1.0 "$root/opt/configs/bin/configs" ||
        { echo "upgrade of $build did not install 1.1.0" >&2; exit 1; }
      for conf in "$root"/opt/configs/etc/*.conf; do
        [ -e "$conf" ] || continue
        grep -q '^port=edited' "$conf" ||
          { echo "upgrade of $build lost the edit of $conf" >&2; cat "$conf" >&2; exit 1; }
      done
      ;;
  esac
  echo "$t"
}

median_range() {  # VALUES...
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n)
  echo "median $(echo "$sorted" | sed -n "$((($# + 1) / 2))p"), range $(echo "$sorted" | head -1) - $(echo "$sorted" | tail -1)"
}

summary=()
for w in "${works[@]}"; do
  prepare "$w"
  walls=() cpus=()
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then r=$(one_run "$ref" "$w"); n=$(one_run "$new" "$w")
    else n=$(one_run "$new" "$w"); r=$(one_run "$ref" "$w"); fi
    read -r rw rc <<<"$r"
    read -r nw nc <<<"$n"
    walls+=("$(echo "scale=3; $nw / $rw" | bc)")
    cpus+=("$(echo "scale=3; $nc / $rc" | bc)")
    echo "$w pair $i: reference ${rw}s (CPU ${rc}s), new ${nw}s (CPU ${nc}s)," \
      "ratio ${walls[-1]} (CPU ${cpus[-1]})"
  done
  summary+=("$w: new / reference time $(median_range "${walls[@]}"); CPU $(median_range "${cpus[@]}")")
done
printf '%s\n' "${summary[@]}"
