#!/usr/bin/env bash
# Makes a demo folder: an offline directory with three demo products of two
# versions each (the older one a release, the newer one a beta, so that both
# can be chosen and the newer one offered as an upgrade) (archives written by the project's own archive writer), and a
# copy of the installer's own package whose paths all lie in the folder.
# Nothing outside DEMO is named; no product adds users or groups.
# Usage: scripts/make_demo.sh BUILD_DIR DEMO
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
# The installer reads '\' in a path as '/' and `$name$` as a path variable,
# and package.xml takes paths as they stand: such a folder would not hold
# what is installed from it.
case $2 in /*) whole=$2 ;; *) whole=$PWD/$2 ;; esac
case $whole in
  *'\'* | *'$'* | *'<'* | *'>'*)
    echo "make_demo.sh: the demo folder's path may not hold \\, \$, < or >: $whole" >&2
    exit 1 ;;
esac
mkdir -p "$2"
demo=$(cd "$2" && pwd)
touch "$demo/.korvane-demo"
offline=$demo/offline
work=$(mktemp -d "$demo/.make.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$offline"

# product id display version config-line
package() {
  local product=$1 id=$2 display=$3 version=$4 greeting=$5
  local dir=$work/$product-$version
  local major minor release
  IFS=. read -r major minor release <<<"$version"
  mkdir -p "$dir/bin" "$dir/etc"
  cat >"$dir/bin/$product" <<SCRIPT
#!/bin/sh
echo "$display $version"
SCRIPT
  printf '[main]\r\ngreeting=%s\r\nport=%d\r\n' "$greeting" $((8000 + id)) >"$dir/etc/$product.conf"
  printf '%s %s: try %s/bin/%s\n' "$display" "$version" "$demo/opt/$product" "$product" >"$dir/README.txt"
  cat >"$dir/package.xml" <<XML
<?xml version="1.0"?>
<InstallPackage>
  <product>$product</product>
  <ver_major>$major</ver_major>
  <ver_minor>$minor</ver_minor>
  <ver_release>$release</ver_release>
  <DefaultInstallPath>$demo/opt/$product</DefaultInstallPath>
  <DefaultReadme><Text>\$install_path\$/README.txt</Text></DefaultReadme>
  <Files>
    <DefaultOwner>root</DefaultOwner>
    <DefaultGroup>root</DefaultGroup>
    <DefaultDirPerms>0755</DefaultDirPerms>
    <DefaultFilePerms>0644</DefaultFilePerms>
    <File><Name>bin</Name><Type>Dir</Type><DefaultInstallPath>\$install_path\$</DefaultInstallPath></File>
    <File><Name>bin/$product</Name><Type>Exec</Type><chmod>0755</chmod><DefaultInstallPath>\$install_path\$/bin</DefaultInstallPath></File>
    <File><Name>etc/$product.conf</Name><Type>Conf</Type><chmod>0640</chmod><DefaultInstallPath>\$install_path\$/etc</DefaultInstallPath></File>
    <File><Name>README.txt</Name><Type>Doc</Type><DefaultInstallPath>\$install_path\$</DefaultInstallPath></File>
  </Files>
</InstallPackage>
XML
  # The writer is the installer's own code: its debug log goes to the work
  # folder, not to the machine's /var/tmp or /var/log.
  KORVANE_ROOT=$work TEMP=$work "$build/out/korvane_make_archive" "$offline/$product-$version.marc" "$dir"
}

license() {
  local id=$1 product=$2 display=$3 old=$4 new=$5
  cat <<XML
  <License>
    <id>$id</id><group_id>0</group_id><ts>0</ts>
    <product>$product</product><display_name>$display</display_name>
    <opsys>MacOSX-ppc</opsys><compname></compname>
    <max_release_version>$old</max_release_version><max_beta_version>$new</max_beta_version>
    <official_release_version>$old</official_release_version>
    <install_dep></install_dep><osexts></osexts>
    <files>
      <file version="$old">$product-$old.marc</file>
      <file version="$new">$product-$new.marc</file>
    </files>
  </License>
XML
}

products=(
  "101 demo-server Demo_Server 1.0.0 1.1.0"
  "102 demo-reports Demo_Reports 2.0.0 2.1.0"
  "103 demo-agent Demo_Agent 0.9.0 1.0.0"
)
{
  echo '<?xml version="1.0"?>'
  echo '<LicenseList>'
  for p in "${products[@]}"; do
    read -r id product display old new <<<"$p"
    display=${display//_/ }
    package "$product" "$id" "$display" "$old" "hello from $old"
    package "$product" "$id" "$display" "$new" "hello from $new"
    license "$id" "$product" "$display" "$old" "$new"
  done
  echo '</LicenseList>'
} >"$offline/offline_licenses.xml"

bash "$here/installer_package.sh" "$build/out" "$demo/installer" "$demo"
echo "demo folder: $demo"
