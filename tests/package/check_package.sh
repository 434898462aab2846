#!/usr/bin/env bash
# Builds the Debian package from an already built tree (cpack in a scratch
# folder, so build/ordalya_*.deb of scripts/package.sh is left alone) and
# checks what an office PC would get from it.
#   check_package.sh <build dir> <version>
set -uo pipefail

BUILD="${1:?build dir}"
VERSION="${2:?version}"
WORK="$BUILD/tests/package/work"
rm -rf "$WORK"
mkdir -p "$WORK"

failures=0
checks=0
ok() { checks=$((checks + 1)); }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "FAIL: $*" >&2; }
expect() { # expect <description> <command...>
  local what="$1"; shift
  if "$@"; then ok; else fail "$what"; fi
}

if ! (cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" > "$WORK/cpack.log" 2>&1); then
  cat "$WORK/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
DEB="$WORK/out/ordalya_${VERSION}_amd64.deb"
if [ ! -f "$DEB" ]; then
  ls -l "$WORK/out" >&2
  echo "FAIL: $DEB was not made" >&2
  exit 1
fi

# --- control fields ---------------------------------------------------------
field() { dpkg-deb -f "$DEB" "$1"; }
expect "Package is ordalya" [ "$(field Package)" = ordalya ]
expect "Version is the project's ($VERSION), not $(field Version)" [ "$(field Version)" = "$VERSION" ]
expect "Architecture is amd64" [ "$(field Architecture)" = amd64 ]
expect "Maintainer is set" [ -n "$(field Maintainer)" ]
expect "Description has a synopsis" [ -n "$(field Description | head -1)" ]

depends="$(field Depends)"
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
has_dep() { [[ ", $depends," == *", $1"[\ ,]* ]]; }
# shlibdeps: the libraries the binary links against, with versions
for pkg in libqt6widgets6 libqt6webenginewidgets6 libqt6printsupport6 libfbclient2 libcups2 libstdc++6 libc6; do
  expect "Depends names $pkg (from dpkg-shlibdeps)" has_dep "$pkg"
done
expect "Depends carries shlibdeps versions" grep -q 'libc6 (>= ' <<< "$depends"
for pkg in fonts-liberation qt6-translations-l10n adduser; do
  expect "Depends names $pkg" has_dep "$pkg"
done
# Leaflet is compiled into the program's resources
expect "libjs-leaflet is not a run-time dependency" bash -c '! grep -q libjs-leaflet <<< "$1"' _ "$depends"
expect "Recommends the embedded engine" grep -q 'firebird3.0-server-core' <<< "$(field Recommends)"

# --- contents -----------------------------------------------------------------
dpkg-deb -c "$DEB" > "$WORK/contents.txt"
entry() { awk -v p="$1" '$6 == p' "$WORK/contents.txt"; }
check_file() { # check_file <path> <mode>
  local line; line="$(entry "$1")"
  if [ -z "$line" ]; then fail "$1 is in the package"; return; fi
  ok
  expect "$1 has mode $2 (got ${line%% *})" [ "${line%% *}" = "$2" ]
}
check_file ./opt/ordalya/ordalya -rwxr-xr-x
check_file ./usr/share/applications/ordalya.desktop -rw-r--r--
check_file ./usr/share/icons/hicolor/scalable/apps/ordalya.svg -rw-r--r--
link="$(entry ./usr/bin/ordalya)"
expect "/usr/bin/ordalya is a link to /opt/ordalya/ordalya (got: $link)" grep -q '^l.* -> /opt/ordalya/ordalya$' <<< "$link"
expect "every entry belongs to root/root" bash -c '! awk "\$2 != \"root/root\"" "$1" | grep -q .' _ "$WORK/contents.txt"
# the configuration file is made by postinst, so that dpkg never asks about it
# on upgrades and a purge (not a plain remove) takes it away
expect "Config_Ordalya.ini is not shipped" bash -c '! grep -q Config_Ordalya "$1"' _ "$WORK/contents.txt"
expect "nothing under /usr/local" bash -c '! grep -q "\./usr/local" "$1"' _ "$WORK/contents.txt"

# --- maintainer scripts -------------------------------------------------------
dpkg-deb -e "$DEB" "$WORK/control"
for s in postinst postrm; do
  expect "$s is present and executable" [ -x "$WORK/control/$s" ]
  expect "$s is valid sh" sh -n "$WORK/control/$s"
done

# --- unpacked: menu entry, icon, program ----------------------------------------
ROOTFS="$WORK/root"
dpkg -x "$DEB" "$ROOTFS"
DESKTOP="$ROOTFS/usr/share/applications/ordalya.desktop"
if out="$(desktop-file-validate "$DESKTOP" 2>&1)" && [ -z "$out" ]; then ok; else fail "desktop-file-validate: $out"; fi
key() { sed -n "s/^$1=//p" "$DESKTOP"; }
expect "menu entry in Office" grep -q '\bOffice;' <<< "$(key Categories)"
expect "menu entry starts ordalya" [ "$(key Exec)" = ordalya ]
expect "menu entry icon is ordalya.svg" [ "$(key Icon)" = ordalya ]
expect "icon is an SVG document" grep -q '<svg' "$ROOTFS/usr/share/icons/hicolor/scalable/apps/ordalya.svg"

EXE="$ROOTFS/opt/ordalya/ordalya"
expect "program is stripped" bash -c '! file "$1" | grep -q "not stripped"' _ "$EXE"
# No display and a platform that would need one: both options must answer
# before anything of the window system, the configuration or the
# single-instance check is touched.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$EXE" "$@"; }
out="$(run --version 2>"$WORK/version.err")"; rc=$?
expect "--version exits 0 (got $rc: $(cat "$WORK/version.err"))" [ "$rc" -eq 0 ]
expect "--version prints 'Ordalya $VERSION' (got '$out')" [ "$out" = "Ordalya $VERSION" ]
out="$(run --help 2>&1)"; rc=$?
expect "--help exits 0 (got $rc)" [ "$rc" -eq 0 ]
expect "--help names --version" grep -q -- '--version' <<< "$out"
expect "--help names the configuration file beside the executable" \
  grep -qF "$(readlink -f "$ROOTFS/opt/ordalya")/Config_Ordalya.ini" <<< "$out"
expect "no configuration file was created" [ ! -e "$ROOTFS/opt/ordalya/Config_Ordalya.ini" ]

echo "package: $checks checks, $failures failing"
[ "$failures" -eq 0 ]
