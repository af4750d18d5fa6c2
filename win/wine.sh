#!/usr/bin/env bash
# Runs a Windows program under wine: the build's own wine prefix, SDL.dll and
# the other DLLs found through WINEPATH, no debug chatter. The first call starts
# a persistent wineserver (-p), so each program does not pay for a new one
# and the server is not lost between tests; win/wine.sh --stop ends it.
# Usage: win/wine.sh PROGRAM.exe ARG...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${SYKSY_WIN_BUILD:-$here/../build-win64}
export WINEPREFIX=${WINEPREFIX:-$(cd "$build" && pwd)/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# SDL.dll from the build's libraries and syksy-content.dll from the build
# folder (for the tests in its subfolders) unless the caller names others.
export WINEPATH=${WINEPATH-$(cd "$build" && pwd)/deps/bin;$(cd "$build" && pwd)}
if [ "${1:-}" = --stop ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi
# A server started here (status 0) has the prefix's services started too, away
# from the caller's pipes: a service holding a test's output open would hang it.
if wineserver -p </dev/null >/dev/null 2>&1; then
  wine wineboot </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
