#!/usr/bin/env bash
# Unpacks Debian sources, at the versions installed here for the desktop
# build, into DEST/FOLDER: by default zlib and libpng, which the web build of
# the capture tool compiles, so its PNG files are the desktop tool's byte for
# byte (the Windows build takes SDL, libjpeg-turbo and googletest too). Each
# entry is BINARY:SOURCE:FOLDER, the version that of the installed BINARY.
# apt runs with lists of its own (the deb-src twins of this machine's Debian
# sources), so the system's apt set-up is left as it is.
# Usage: web/debian_sources.sh DEST [ENTRY...] (needs root for apt's downloads)
set -euo pipefail
mkdir -p "$1"
dest=$(cd "$1" && pwd)  # apt takes relative paths from its own folder
shift
entries=("$@")
[ ${#entries[@]} -gt 0 ] || entries=(zlib1g:zlib:zlib libpng16-16:libpng1.6:libpng)
missing=0
for entry in "${entries[@]}"; do [ -d "$dest/${entry##*:}" ] || missing=1; done
[ $missing = 1 ] || exit 0

apt_dir=$dest/apt
rm -rf "$apt_dir" "$dest/unpack"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts" "$dest/unpack"
: > "$apt_dir/sources.list"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$list" >> "$apt_dir/sources.list"
done
for parts in /etc/apt/sources.list.d/*.sources; do
  [ -f "$parts" ] && sed 's/^Types:.*/Types: deb-src/' "$parts" > "$apt_dir/parts/$(basename "$parts")"
done
opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
      -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
      -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
apt-get "${opts[@]}" -qq update

# binary package, source package, folder
for entry in "${entries[@]}"; do
  IFS=: read -r binary source folder <<< "$entry"
  [ -d "$dest/$folder" ] && continue
  version=$(dpkg-query -W -f='${Version}' "$binary:$(dpkg --print-architecture)")
  version=${version%+b[0-9]*}  # a binary-only rebuild has the source of its version
  # The exact version, or else another Debian revision of the same upstream
  # release (a fix elsewhere in the package, as zlib's minizip ones).
  if ! (cd "$dest/unpack" && apt-get "${opts[@]}" -qq source "$source=$version" >/dev/null 2>&1); then
    upstream=${version#*:}
    upstream=${upstream%-*}
    # awk reads to the end: a reader that stops early fails the writer under pipefail.
    found=$(apt-cache "${opts[@]}" showsrc "$source" | awk -v up="$upstream" '
              $1 == "Version:" && !found { u = $2; sub(/^[^:]*:/, "", u); sub(/-[^-]*$/, "", u)
                                           if (u == up) { print $2; found = 1 } }')
    [ -n "$found" ] || { echo "no Debian source of $source $upstream" >&2; exit 1; }
    (cd "$dest/unpack" && apt-get "${opts[@]}" -qq source "$source=$found" >/dev/null)
  fi
  unpacked=$(find "$dest/unpack" -maxdepth 1 -mindepth 1 -type d -name "${source%1.6}*" -print -quit)
  rm -rf "${dest:?}/$folder"
  mv "$unpacked" "$dest/$folder"
done
rm -rf "$apt_dir" "$dest/unpack"
