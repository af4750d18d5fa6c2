#!/usr/bin/env bash
# The Windows programs under wine, against the host build's:
#   - a whole capture at every instruction-set level the machine has writes
#     the host capture's files, byte for byte (tests/same_capture.sh);
#   - syksyw.exe, syksy-capture.exe and syksy-asset.exe answer --help,
#     --version and a refused argument with the host programs' bytes and status;
#   - syksy-asset.exe writes the host tool's files and listings;
#   - syksy-capture.exe --mp4 is refused in one line (status 2);
#   - on Xvfb (SDL's windib driver, dummy audio) syksyw.exe shows the opening
#     picture in a 640x480 window, and a close request (taskkill, WM_CLOSE)
#     ends it with the closing line and status 0.
# Usage: win/test_windows.sh WIN-BUILD HOST-BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
win=$1 host=$2
wine=win/wine.sh
export SYKSY_WIN_BUILD=$win
work=$(mktemp -d)
trap 'ci_xvfb_stop; rm -rf "$work"' EXIT
fail=0
check() {  # NAME: compares $work/{host,win}.{out,err,status}
  local f
  for f in out err status; do
    if ! cmp -s "$work/host.$f" "$work/win.$f"; then
      echo "FAIL $1: standard ${f/status/exit status} differs from the host program's:"
      diff "$work/host.$f" "$work/win.$f" | head -n 10 || true
      fail=1
      return 0
    fi
  done
  echo "same as the host: $1 (status $(cat "$work/win.status"))"
}
both() {  # NAME HOST-PROGRAM WIN-PROGRAM ARG...: runs both, then check
  local name=$1 h=$2 w=$3 st
  shift 3
  st=0; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$h" "$@" >"$work/host.out" 2>"$work/host.err" || st=$?
  echo "$st" >"$work/host.status"
  st=0; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $wine "$w" "$@" >"$work/win.out" 2>"$work/win.err" || st=$?
  echo "$st" >"$work/win.status"
  check "$name"
}

# --- Captures at every level.
levels=(plain sse2)
grep -q avx2 /proc/cpuinfo && levels+=(avx2)
for level in "${levels[@]}"; do
  start=$SECONDS
  SYKSY_SIMD=$level tests/same_capture.sh "$work/capture" "$host/syksy-capture" \
    "env SYKSY_SIMD=$level $wine $win/syksy-capture.exe" || fail=1
  echo "  at $level ($((SECONDS - start)) s)"
done

# --- Messages and statuses.
data=$(sed -n 's/^SYKSY_DATA_DIR:PATH=//p' "$win/CMakeCache.txt")
for args in --help --version "--scene 0" --bogus; do
  # shellcheck disable=SC2086  # the arguments are words
  both "syksyw $args" "$host/syksyw" "$win/syksyw.exe" $args
done
for args in --help --version "--fps 0" "--out"; do
  # shellcheck disable=SC2086
  both "syksy-capture $args" "$host/syksy-capture" "$win/syksy-capture.exe" $args
done
for args in "" --help --version "modinfo $data/song.mod" "3dsinfo $data/scene1.3ds" \
            "mtlwrite $data/scene2.3ds" "modinfo $data/nothing.mod" "mod2wav $data/song.mod x.wav --seconds -1"; do
  # shellcheck disable=SC2086
  both "syksy-asset $args" "$host/syksy-asset" "$win/syksy-asset.exe" $args
done
# Files the tools write: the same bytes.
"$host/syksy-asset" mod2wav "$data/song.mod" "$work/host.wav" --seconds 5 >/dev/null
$wine "$win/syksy-asset.exe" mod2wav "$data/song.mod" "$work/win.wav" --seconds 5 >/dev/null
"$host/syksy-asset" mtlwrite "$data/scene1.3ds" "$work/host.txt" >/dev/null
$wine "$win/syksy-asset.exe" mtlwrite "$data/scene1.3ds" "$work/win.txt" >/dev/null
"$host/syksy-asset" clip2png 400 "$work/host.png" >/dev/null
$wine "$win/syksy-asset.exe" clip2png 400 "$work/win.png" >/dev/null
for f in wav txt png; do
  if cmp -s "$work/host.$f" "$work/win.$f"; then echo "same as the host: syksy-asset's .$f file"
  else echo "FAIL syksy-asset's .$f file differs from the host tool's"; fail=1; fi
done

# --- --mp4: refused in one line, status 2, nothing written.
st=0
$wine "$win/syksy-capture.exe" --out "$work/mp4" --mp4 "$work/x.mp4" --quiet >"$work/mp4.out" 2>"$work/mp4.err" || st=$?
if [ "$st" = 2 ] && [ "$(cat "$work/mp4.err")" = "syksy-capture: --mp4 is not available on Windows" ] &&
   [ ! -e "$work/x.mp4" ] && [ ! -e "$work/mp4" ]; then
  echo "syksy-capture.exe --mp4: refused in one line, status 2"
else
  echo "FAIL syksy-capture.exe --mp4: status $st, $(cat "$work/mp4.err")"
  fail=1
fi

# --- The window under Xvfb: the opening picture, then a close request.
"$host/syksy-capture" --out "$work/ref" --at 0 --seconds 3 --quiet >/dev/null 2>&1
pngtopnm "$work/ref/at0000.png" >"$work/ref.ppm"
ci_xvfb_start 800x600x24
SDL_AUDIODRIVER=dummy $wine "$win/syksyw.exe" >"$work/x11.out" 2>"$work/x11.err" &
pid=$!
shown=0
for _ in $(seq 120); do
  # The program's top-level window: "ID "TITLE": (...)  WxH+X+Y  +ABSX+ABSY".
  read -r -a geometry < <(xwininfo -root -tree 2>/dev/null |
    awk '/ 640x480\+/ { split($(NF-1), s, /[x+]/); split($NF, a, /\+/); print a[2], a[3], s[1], s[2]; exit }') || true
  if [ ${#geometry[@]} -eq 4 ] && xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null >"$work/screen.ppm" &&
     python3 .ci/check_screenshot.py "$work/screen.ppm" "$work/ref.ppm" "${geometry[@]}" >"$work/check.txt"; then
    shown=1
    break
  fi
  sleep 0.25
done
if [ "$shown" = 1 ]; then
  echo "syksyw.exe on Xvfb: $(cat "$work/check.txt")"
else
  echo "FAIL syksyw.exe on Xvfb: no 640x480 window showing the opening picture"
  cat "$work/check.txt" 2>/dev/null || true
  fail=1
fi
# taskkill without /F asks the window to close (WM_CLOSE), as its close box does.
$wine taskkill /IM syksyw.exe >/dev/null 2>&1 || true
st=0
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "still running 30 s after WM_CLOSE: killed"; kill -KILL "$pid"; }
wait "$pid" || st=$?
ci_check_end "syksyw.exe closed by WM_CLOSE" "$st" "$work/x11.out" && echo "syksyw.exe closed by WM_CLOSE: closing line, status 0" || fail=1
ci_xvfb_stop

[ "$fail" = 0 ] || { echo "FAIL: the Windows programs"; exit 1; }
echo "the Windows programs under wine: the same as the host's"
