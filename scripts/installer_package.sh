#!/usr/bin/env bash
# Copies the installer's own package from a build's output folder into DEST,
# with every path of its package.xml and initial installer.xml moved below
# PREFIX (a folder of the caller's, so that nothing outside it is written).
# Usage: scripts/installer_package.sh BUILD_OUT DEST PREFIX
set -euo pipefail
out=$1 dest=$2 prefix=$3
mkdir -p "$dest"
cp -f "$out/korvaneinstaller" "$out/setuptty.so" "$out/setupwin.so" "$dest/"
ln -sfn korvaneinstaller "$dest/korvaneinstaller_console"
for f in package.xml installer.xml; do
  # One pass, so that a prefix below /var or /opt is not moved again.
  sed -E "s#>/(opt/|etc/korvane|var/)#>$prefix/\1#g" "$out/$f" >"$dest/$f"
done
