#!/usr/bin/env bash
# Tests the programs as installed, from the main build tree (build/, or $BUILD_DIR):
#  1. the desktop entry and the software-centre description pass their validators;
#  2. an install with prefix /usr into a staging DESTDIR runs from the staged tree;
#  3. the Debian package is built (cpack), read by lintian, installed with dpkg -i, a new
#     user's first start from the menu entry reaches the window's first paint (offscreen),
#     and dpkg -r leaves the machine as it was. Step 3 needs root; without it, it is skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
app_id=io.github.sklad.Sklad
work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then dpkg -r sklad >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "test-package: $*" >&2
  exit 1
}

# A user of their own: a fresh home, and no aliases file of this machine in the way.
as_new_user() {
  local home=$1
  shift
  mkdir -p "$home"
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=offscreen \
    DBENGINE_SYSTEM_CONFIG="$work/no-machine-aliases.conf" SKLAD_TEST_HARNESS=1 SKLAD_FIRST_PAINT_EXIT=1 \
    SKLAD_BOX_LOG="$home/boxes.log" "$@"
}

# The first start of a new user: the program paints its window with no error box, over the
# tables made in the user's own folder.
expect_first_start() {
  local home=$1
  shift
  local out
  out=$(as_new_user "$home" timeout 120 "$@") || fail "$* ended with status $?: $out"
  grep -q '^first-paint ' <<<"$out" || fail "$* never painted its window: $out"
  [ ! -s "$home/boxes.log" ] || fail "$* showed an error box: $(cat "$home/boxes.log")"
  for table in NAIM.db NALICH.DB; do
    [ -s "$home/.local/share/sklad/FIRMA/$table" ] || fail "no $table in $home/.local/share/sklad/FIRMA"
  done
}

echo "== the desktop entry and the software-centre description"
cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --target sklad dbengine-tool compressed_documents >/dev/null
desktop-file-validate "$build/desktop/$app_id.desktop"
appstreamcli validate --no-net "$build/desktop/$app_id.metainfo.xml"

echo "== an install with prefix /usr, run from its staging folder"
DESTDIR="$work/stage" cmake --install "$build" >/dev/null
as_new_user "$work/staged" "$work/stage/usr/bin/dbengine" init FIRMA --demo >/dev/null
expect_first_start "$work/staged" "$work/stage/usr/bin/sklad"

echo "== the Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/sklad_*.deb)
# Tags that speak of uploads to the Debian archive, which this package never goes to.
lintian --no-cfg --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$package"
if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: skipped installing the package: dpkg -i needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' sklad 2>/dev/null | grep -q 'install ok installed'; then
  echo "test-package: skipped installing the package: a package sklad is installed already; left alone"
  exit 0
fi
before="$work/before.txt"
files_of_package() { dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|'; }
files_of_package | while read -r path; do [ -e "$path" ] && echo "$path"; done | sort >"$before" || true
installed=1
dpkg -i "$package" >/dev/null
expect_first_start "$work/menu" "$(sed -n 's/^Exec=//p' /usr/share/applications/$app_id.desktop)"
as_new_user "$work/menu" /usr/bin/dbengine init FIRMA --demo | grep -q 'is there already' ||
  fail "a second init did not leave the tables as they were"
as_new_user "$work/direct" /usr/bin/dbengine init FIRMA --demo >/dev/null
expect_first_start "$work/direct" /usr/bin/sklad
dpkg -r sklad >/dev/null
installed=0
dpkg-query -W -f='${Status}' sklad 2>/dev/null | grep -q 'install ok installed' && fail "dpkg -r left sklad installed"
after="$work/after.txt"
files_of_package | while read -r path; do [ -e "$path" ] && echo "$path"; done | sort >"$after" || true
diff -u "$before" "$after" || fail "dpkg -r did not leave the machine as it was"
echo "The package installs, starts for a new user and goes again."
