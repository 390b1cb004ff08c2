#!/usr/bin/env bash
# Copies the installer's own package from a build's output folder into DEST,
# with every path of its package.xml and initial installer.xml moved below
# PREFIX (a folder of the caller's, so that nothing outside it is written).
# Usage: scripts/installer_package.sh BUILD_OUT DEST PREFIX
set -euo pipefail
out=$1 dest=$2 prefix=$3
# package.xml is read as it stands, so these could not be written there.
case $prefix in
  *'<'* | *'>'*) echo "installer_package.sh: a path holding < or > cannot stand in package.xml: $prefix" >&2; exit 1 ;;
esac
mkdir -p "$dest"
cp -f "$out/korvaneinstaller" "$out/setuptty.so" "$out/setupwin.so" "$dest/"
ln -sfn korvaneinstaller "$dest/korvaneinstaller_console"

# installer.xml's values are XML text (the installer decodes the five
# entities); package.xml's are taken as they stand.
xml_escaped=${prefix//'&'/'&amp;'}
xml_escaped=${xml_escaped//'"'/'&quot;'}
xml_escaped=${xml_escaped//"'"/'&apos;'}

# Puts PREFIX in front of each absolute path in FILE. The prefix travels as
# data in the environment, never inside a pattern or a replacement text, so
# no character of a folder name changes what is written. One pass, so that a
# prefix below /var or /opt is not moved again.
move_paths() {
  KORVANE_PACKAGE_PREFIX=$2 perl -pe 's{>/(opt/|etc/korvane|var/)}{>$ENV{KORVANE_PACKAGE_PREFIX}/$1}g' \
    "$out/$1" >"$dest/$1"
}
move_paths package.xml "$prefix"
move_paths installer.xml "$xml_escaped"
