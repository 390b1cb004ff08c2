#!/usr/bin/env bash
# Time and peak memory of an unattended offline install of one product whose
# content is SIZE_MB (default 1024) against tar -xjf plus cp -a of the same
# content, in interleaved pairs, each install in a fresh folder (KORVANE_ROOT).
# Usage: bench/program/compare_install.sh BUILD_DIR [PAIRS] [SIZE_MB]
# Run as root (the installer sets owners); use a Release build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build dir}" && pwd)
pairs=${2:-3}
size_mb=${3:-1024}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/korvane_install_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

# The content: 8 files, text-like with random blocks, so bzip2 does real work.
python3 - "$work/src/pkg/data" "$size_mb" <<'PY'
import os, random, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
os.makedirs(root, exist_ok=True)
rng = random.Random(11)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
text = b" ".join(rng.choice(words) for _ in range(400000))
per_file = size_mb * 1024 * 1024 // 8
for i in range(8):
    with open(os.path.join(root, f"part{i}.dat"), "wb") as f:
        left = per_file
        while left > 0:
            block = os.urandom(65536) if rng.random() < 0.25 else text[rng.randrange(0, len(text) - 1048576):][:1048576]
            f.write(block[:left])
            left -= min(len(block), left)
PY
cat >"$work/src/pkg/package.xml" <<'XML'
<?xml version="1.0"?>
<InstallPackage>
  <product>bigproduct</product><ver_major>1</ver_major><ver_minor>0</ver_minor><ver_release>0</ver_release>
  <DefaultInstallPath>@ROOT@/opt/bigproduct</DefaultInstallPath>
  <Files>
    <DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>
    <DefaultDirPerms>0755</DefaultDirPerms><DefaultFilePerms>0644</DefaultFilePerms>
    <File><Name>data</Name><Type>Dir</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>
    <File><Name>data/*</Name><DefaultInstallPath>$install_path$/data</DefaultInstallPath></File>
  </Files>
</InstallPackage>
XML
mkdir -p "$work/offline"
root="$work/root"
sed -i "s|@ROOT@|$root|" "$work/src/pkg/package.xml"
"$build/out/korvane_make_archive" "$work/offline/bigproduct-1.0.0.marc" "$work/src/pkg"
cat >"$work/offline/offline_licenses.xml" <<'XML'
<?xml version="1.0"?>
<LicenseList><License><id>1</id><product>bigproduct</product><display_name>Big</display_name>
<opsys>MacOSX-ppc</opsys><max_release_version>1.0.0</max_release_version>
<official_release_version>1.0.0</official_release_version>
<files><file version="1.0.0">bigproduct-1.0.0.marc</file></files></License></LicenseList>
XML
tar -cjf "$work/ref.tar.bz2" -C "$work/src" pkg
echo "content: $(du -sm "$work/src/pkg" | cut -f1) MB; archive $(du -m "$work/offline/bigproduct-1.0.0.marc" | cut -f1) MB; tar.bz2 $(du -m "$work/ref.tar.bz2" | cut -f1) MB"

measure() {  # prints "seconds peak_kb"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}
program_run() {
  rm -rf "$root"
  mkdir -p "$root"
  bash "$here/../../scripts/installer_package.sh" "$build/out" "$root/installer" "$root"
  KORVANE_ROOT=$root "$root/installer/korvaneinstaller_console" -q -q -l -S </dev/null >/dev/null
  sync
  KORVANE_ROOT=$root measure "$root/opt/korvaneinstaller/korvaneinstaller_console" \
    -q -q -e -l -r -o -d "$work/offline" -I -V -P bigproduct </dev/null
  cmp -s "$work/src/pkg/data/part7.dat" "$root/opt/bigproduct/data/part7.dat" || { echo "install differs" >&2; ls -R "$root/opt" >&2; tail -20 "$root/var/log/korvaneinstaller/installdebug.txt" >&2; exit 1; }
}
reference_run() {
  rm -rf "$work/ref" "$work/dest"
  mkdir -p "$work/ref" "$work/dest"
  sync
  # Followed by sync: the install's files are on the disk when it ends.
  measure sh -c "tar -xjf '$work/ref.tar.bz2' -C '$work/ref' && cp -a '$work/ref/pkg/data' '$work/dest/' && sync"
}

ratios=()
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then p=$(program_run); r=$(reference_run); else r=$(reference_run); p=$(program_run); fi
  read -r pt pm <<<"$p"
  read -r rt rm_ <<<"$r"
  ratio=$(echo "scale=3; $pt / $rt" | bc)
  ratios+=("$ratio")
  echo "pair $i: install ${pt}s peak ${pm} KB; tar+cp ${rt}s peak ${rm_} KB; ratio $ratio"
done
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
echo "time ratio install / (tar -xjf + cp -a + sync): median $(echo "$sorted" | sed -n "$(( (pairs + 1) / 2 ))p"), range $(echo "$sorted" | head -1) - $(echo "$sorted" | tail -1)"
