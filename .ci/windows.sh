#!/usr/bin/env bash
# The Windows cross build under wine: its tests, its programs against the
# host's (captures at every level, messages, the window), then the zip: its
# listing, and every program's --version run from the unpacked zip.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
make test-windows
make windows-zip
version=$(sed -n 's/^project(syksy VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=syksy-$version-win64
zip=build-win64/$name.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unzip -Z1 "$zip" | sort >"$work/listing"
sort >"$work/expected" <<LIST
$name/
$name/README.txt
$name/SDL.dll
$name/licences/
$name/licences/SDL-LGPL-2.1.txt
$name/licences/libjpeg-IJG.txt
$name/licences/libjpeg-turbo.txt
$name/licences/libpng.txt
$name/licences/mingw-w64-runtime.txt
$name/licences/syksy.txt
$name/licences/zlib.txt
$name/syksy-content.dll
$name/syksy-asset.exe
$name/syksy-capture.exe
$name/syksy.exe
$name/syksyw.exe
LIST
if ! diff "$work/expected" "$work/listing"; then
  echo "FAIL $zip: not the expected files"
  exit 1
fi
unzip -q "$zip" -d "$work"
for p in syksy syksyw syksy-capture syksy-asset; do
  # Only the zip's own SDL.dll, beside the program.
  out=$(cd "$work/$name" && WINEPATH= SYKSY_WIN_BUILD=$OLDPWD/build-win64 "$OLDPWD/win/wine.sh" ./$p.exe --version | head -n 1)
  [ "$out" = "$p $version" ] || [ "$out" = "syksy $version" ] || { echo "FAIL $p.exe --version from the zip: '$out'"; exit 1; }
done
echo "$zip: $(wc -l <"$work/listing") entries, $(du -k "$zip" | cut -f1) kB; every program's --version from it"
win/wine.sh --stop
echo "windows: $((SECONDS - start)) s"
