#!/usr/bin/env bash
# CI: the Debian package as a user gets it. make deb, lintian, apt-get
# install, the installed programs from an ordinary user's PATH (the demo on
# SDL's dummy drivers until SIGTERM), the manual pages, the desktop entry and
# the metainfo; the content once, shared by the programs; then apt-get purge,
# and nothing of it may be left.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

ci_need lintian man-db desktop-file-utils appstream binutils
make deb

debs=(build/syksy_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL deb: expected one package in build/, found ${debs[*]}"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
lintian --fail-on error,warning "$deb"
echo "lintian: no error or warning in $deb"

# The 16 MB of content is in the package once, not once per program.
size=$(dpkg-deb -f "$deb" Installed-Size)
[ "$size" -le 24576 ] || { echo "FAIL deb: Installed-Size $size KiB, more than 24 MB"; exit 1; }
echo "Installed-Size: $size KiB (at most 24 MB)"

# Debian's flags (hardening) leave every frame and sample as they were.
cmake --build build-deb --target timeline_tests
(cd build-deb && ctest -R timeline_tests --output-on-failure)

work=$(mktemp -d)
# Minimal images keep dpkg from unpacking manual pages (path-exclude); the
# pages are part of what is checked, so such rules step aside meanwhile.
excluded=()
for f in /etc/dpkg/dpkg.cfg.d/*; do
  if [ -f "$f" ] && grep -q '^path-exclude.*/usr/share/\(man\|doc\)' "$f"; then
    mv "$f" "$work/"
    excluded+=("$(basename "$f")")
  fi
done
cleanup() {
  local f
  for f in "${excluded[@]}"; do mv "$work/$f" /etc/dpkg/dpkg.cfg.d/; done
  rm -rf "$work"
}
trap cleanup EXIT

# What the package holds, and which of those paths were there before it
# (after any earlier install is gone).
if dpkg -s syksy >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 syksy >/dev/null
fi
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/paths"
while read -r p; do [ -e "$p" ] || [ -L "$p" ] && echo "$p"; done <"$work/paths" >"$work/before"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "./$deb" >/dev/null
echo "installed $deb"

# An ordinary user: nobody, with Debian's PATH for users (games included).
# setpriv and env each replace themselves, so the process is the program.
user_path=$(awk '$1 == "ENV_PATH" {sub(/^PATH=/, "", $2); print $2}' /etc/login.defs)
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$user_path")
for prog in syksy syksyw syksy-capture syksy-asset; do
  where=$("${as_user[@]}" sh -c "command -v $prog") || { echo "FAIL $prog is not on the user's PATH"; exit 1; }
  dpkg -S "$where" >/dev/null || { echo "FAIL $prog is $where, not the package's"; exit 1; }
  out=$("${as_user[@]}" "$prog" --version)
  case "$out" in
    "syksy $version"* | "$prog $version"*) ;;
    *) echo "FAIL $prog --version: $out"; exit 1 ;;
  esac
done
# Each program loads the package's content library through its RUNPATH and
# reads the content where the library maps it: no copy of any array
# (a copy relocation) in the program.
lib=$(dpkg -L syksy | grep '/libsyksy-content\.so$')
readelf --dyn-syms -W "$lib" | awk '$4 == "OBJECT" {print $8}' >"$work/content"
for prog in /usr/games/syksy /usr/bin/syksy-capture /usr/bin/syksy-asset; do
  # Whole outputs into variables: under pipefail, grep -q leaving a pipe
  # early fails the writer with SIGPIPE, at random.
  libs=$("${as_user[@]}" ldd "$prog")
  grep -qF "libsyksy-content.so => $lib " <<<"$libs" ||
    { echo "FAIL $prog does not load $lib:"; echo "$libs"; exit 1; }
  copied=$(readelf -rW "$prog" | awk '$3 ~ /_COPY$/ {sub(/@.*/, "", $5); print $5}' | grep -xF -f "$work/content" || true)
  [ -z "$copied" ] || { echo "FAIL $prog copies the content at start-up:" $copied; exit 1; }
done
echo "the programs share $lib (no copy relocation of its arrays)"

"${as_user[@]}" syksyw --help >"$work/help"
grep -q -- '--version' "$work/help" || { echo "FAIL syksyw --help:"; cat "$work/help"; exit 1; }
echo "syksy, syksyw, syksy-capture, syksy-asset on the user's PATH; --version and --help without a display"

status=0
ci_run_then_term 10 "$work/out" "$work/err" \
  "${as_user[@]}" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy syksyw || status=$?
ci_check_end "installed syksyw on the dummy drivers" "$status" "$work/out"
echo "installed syksyw: SIGTERM ends it with the closing line and status 0"

for page in syksy syksyw syksy-capture syksy-asset; do
  man -w "$page" >/dev/null || { echo "FAIL no manual page for $page"; exit 1; }
done
man_syksy=$(zcat "$(man -w syksy)")
grep -q 'KEYS AND MOUSE' <<<"$man_syksy" || { echo "FAIL man syksy has no keys and mouse"; exit 1; }
desktop-file-validate /usr/share/applications/syksy.desktop
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml
echo "manual pages, desktop entry and metainfo"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 syksy >/dev/null
left=$(while read -r p; do
  { [ -e "$p" ] || [ -L "$p" ]; } && ! grep -qxF "$p" "$work/before" && echo "$p"
done <"$work/paths" || true)
if dpkg -s syksy >/dev/null 2>&1 || [ -n "$left" ]; then
  echo "FAIL purge left the package's status or these files:"
  echo "$left"
  exit 1
fi
echo "purged: nothing of the package is left"
