#!/usr/bin/env bash
# Builds the Debian package from an already built tree (check-package.sh BUILD_DIR), checks
# its dependencies and contents, validates its desktop entry and AppStream metainfo, unpacks
# it into a scratch root and starts the unpacked program from its desktop entry on a fresh
# configuration: offscreen, then (where xvfb-run is installed) on an X server, where its main
# window must appear. The unpacked tools run on the tables that first start made.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(echo "$scratch"/out/lorvak_*.deb)
[ -f "$deb" ] || fail "no package was made"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsqlite3-0 libsodium23 pxlib1; do
  grep -qE "(^|, )$library( |,|\$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/lorvak usr/share/lorvak/Opisanie4.txt usr/share/applications/lorvak.desktop \
    usr/share/icons/hicolor/scalable/apps/lorvak.svg usr/share/metainfo/org.lorvak.lorvak.metainfo.xml; do
  [ -f "$root/$file" ] || fail "$file is missing"
done
for csv in "$here/../../sample/data/"*.csv; do
  [ -f "$root/usr/share/lorvak/sample/$(basename "$csv")" ] || fail "sample data $(basename "$csv") is missing"
done
for tool in "$build"/tools/lorvak-*; do
  if [ -f "$tool" ] && [ -x "$tool" ]; then
    [ -x "$root/usr/bin/$(basename "$tool")" ] || fail "tool $(basename "$tool") is missing"
  fi
done

desktop-file-validate "$root/usr/share/applications/lorvak.desktop"
appstreamcli validate-tree --no-net "$root" >"$scratch/appstream.log" || { cat "$scratch/appstream.log"; fail "AppStream validation failed"; }
grep -qx 'Path=/usr/share/lorvak' "$root/usr/share/applications/lorvak.desktop" || fail "Path= is not the description file's folder"
grep -qx 'Exec=/usr/bin/lorvak' "$root/usr/share/applications/lorvak.desktop" || fail "Exec= does not name the installed program"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/org.lorvak.lorvak.metainfo.xml" \
  || fail "the metainfo does not give the project's licence"

# The licence: the full text at the source's root, the package's copyright file (Debian's
# machine-readable form) with the program's licence and that of every library it links.
head -n 2 "$here/../../LICENSE" | tr -s ' ' | grep -qx ' Version 3, 29 June 2007' || fail "LICENSE is not the GPL version 3"
copyright="$root/usr/share/doc/lorvak/copyright"
[ -f "$copyright" ] || fail "usr/share/doc/lorvak/copyright is missing"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$copyright" || fail "copyright: not the machine-readable form"
grep -qx 'License: GPL-3+' "$copyright" || fail "copyright: the program's licence is missing"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright: no pointer to the licence's text"
for linked in 'libqt6widgets6.*LGPL-3' 'libsqlite3-0.*public domain' 'libsodium23.*ISC' 'pxlib1.*GPL-2+'; do
  grep -q "$linked" "$copyright" || fail "copyright: no line matching '$linked'"
done

# Installed under a prefix that is not on the PATH, the entry still names the program there.
prefix="$scratch/other prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install failed"; }
grep -qxF "Exec=\"$prefix/bin/lorvak\"" "$prefix/share/applications/lorvak.desktop" \
  || fail "Exec= of an install under $prefix: $(grep '^Exec=' "$prefix/share/applications/lorvak.desktop")"
[ -x "$prefix/bin/lorvak" ] || fail "the program is not installed under $prefix"
desktop-file-validate "$prefix/share/applications/lorvak.desktop"

# Offscreen: the first start sets up the configuration and the sample database and keeps running.
home="$scratch/home"
mkdir "$home"
QT_QPA_PLATFORM=offscreen bash "$here/start-from-entry.sh" "$root" "$home" >"$scratch/offscreen.log" 2>&1 &
pid=$!
tables="$home/.local/share/lorvak/rariz5"
for _ in $(seq 100); do
  [ -f "$home/.config/lorvak/engine.ini" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/offscreen.log"; fail "the program ended at its first start"; }
  sleep 0.2
done
[ -f "$home/.config/lorvak/engine.ini" ] || fail "no engine.ini after 20 seconds"
[ -f "$home/.config/lorvak/lorvak.ini" ] || fail "no lorvak.ini"
[ "$(find "$tables" -maxdepth 1 -iname '*.db' | wc -l)" -eq 5 ] || fail "the sample database is not complete in $tables"
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$scratch/offscreen.log"; fail "the program ended after its first start"; }
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=

# The unpacked table tool reads the tables the program made, with the password it saved: the
# categories it exports are the sample's data that the package ships.
(umask 077; sed -n 's/^TablesPassword=//p' "$home/.config/lorvak/lorvak.ini" >"$scratch/password")
"$root/usr/bin/lorvak-table" export "$tables/kategorii.db" --password-file "$scratch/password" \
  --output "$scratch/kategorii.csv" || fail "lorvak-table could not export the categories"
tr -d '\r' <"$scratch/kategorii.csv" | diff - "$root/usr/share/lorvak/sample/kategorii.csv" \
  || fail "the exported categories differ from the sample's data"
"$root/usr/bin/lorvak-import-paradox" --help >/dev/null || fail "lorvak-import-paradox does not start"
# The unpacked report command makes the price list of that alias, as a scheduled job would.
XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen "$root/usr/bin/lorvak-report" price-list --alias rariz5 \
  --output "$scratch/price-list.pdf" --password-file "$scratch/password" >/dev/null \
  || fail "lorvak-report could not make the price list"
head -c 5 "$scratch/price-list.pdf" | grep -q '%PDF-' || fail "lorvak-report wrote no PDF"

# On an X server: the main window (not an error box, titled only with the program's name) appears.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  mkdir "$scratch/home-x"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    QT_QPA_PLATFORM=xcb bash "$1" "$2" "$3" >"$4" 2>&1 &
    program=$!
    timeout 30 xdotool search --sync --onlyvisible --name "БД Лорвак" >/dev/null; shown=$?
    kill "$program"; wait "$program" 2>/dev/null
    exit "$shown"' _ "$here/start-from-entry.sh" "$root" "$scratch/home-x" "$scratch/x.log" \
    || { cat "$scratch/x.log"; fail "the main window did not appear on the X server"; }
else
  echo "package check: xvfb-run or xdotool is missing, the main window was not looked for"
fi
echo "package check: $(basename "$deb") is complete and its program starts"
