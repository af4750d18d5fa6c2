#!/usr/bin/env bash
# The same build/syksyw, built against classic SDL 1.2, run on sdl12-compat
# (SDL 1.2's interface over SDL 2), which Debian installs in a folder of its own.
#   bash .ci/sdl12compat.sh          on x11 under Xvfb: a 640x480 window showing
#                                    the opening picture with doubled pixels and
#                                    black odd rows; SIGTERM ends it cleanly. Then
#                                    leaves the whole demo running on the dummy
#                                    drivers, niced, beside the next CI steps.
#   bash .ci/sdl12compat.sh --wait   waits for that run's natural end: the
#                                    closing line and status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

state=build/ci-sdl12compat

# The process in /proc/$1 has sdl12-compat and SDL 2 mapped, and not classic SDL 1.2.
check_libraries() {
  local maps=$2
  if ! grep -q "$compat/libSDL-1.2.so" "$maps" || ! grep -q 'libSDL2-2.0.so' "$maps" ||
     [ "$(grep 'libSDL-1.2.so' "$maps" | grep -vc "$compat/")" != 0 ]; then
    echo "FAIL $1: not running on sdl12-compat; SDL libraries mapped:"
    grep -o '/[^ ]*libSDL[^ ]*' "$maps" | sort -u
    return 1
  fi
}

if [ "${1:-}" = --wait ]; then
  [ -f "$state/pid" ] || { echo "FAIL sdl12-compat: no run was started"; exit 1; }
  compat=$(cat "$state/folder")
  # The demo is about 143 s long; give a slow machine room.
  for _ in $(seq 3000); do
    [ -f "$state/status" ] && break
    sleep 0.2
  done
  if [ ! -f "$state/status" ]; then
    kill -KILL "$(cat "$state/pid")" 2>/dev/null || true
    echo "FAIL sdl12-compat on the dummy drivers: no natural end in time"
    exit 1
  fi
  read -r status seconds <"$state/status"
  check_libraries "sdl12-compat on the dummy drivers" "$state/maps"
  ci_check_end "sdl12-compat on the dummy drivers" "$status" "$state/out"
  if [ "$seconds" -lt 120 ]; then
    echo "FAIL sdl12-compat on the dummy drivers: ended after $seconds s, before the song"
    exit 1
  fi
  echo "sdl12-compat on the dummy drivers: natural end after $seconds s, closing line, status 0"
  exit 0
fi

ci_need libsdl1.2-compat xvfb x11-apps x11-utils netpbm
compat=$(dirname "$(dpkg -L libsdl1.2-compat | grep '/libSDL-1.2.so.0$')")
work=$(mktemp -d)
trap 'ci_xvfb_stop; rm -rf "$work"' EXIT

# The opening picture as the demo draws it, from the offline capture.
build/syksy-capture --out "$work/ref" --at 0 --seconds 3 --quiet >/dev/null 2>&1
pngtopnm "$work/ref/at0000.png" >"$work/ref.ppm"

# --- x11 under Xvfb: screenshots of the window until one shows the opening picture.
ci_xvfb_start 800x600x24
shoot() {
  local pid=$1 geometry=() deadline=$((SECONDS + 12))
  check_libraries "sdl12-compat on x11" "/proc/$pid/maps" || return 0
  while [ "$SECONDS" -lt "$deadline" ]; do
    # The program's top-level window: "ID ...: (...)  WxH+X+Y  +ABSX+ABSY".
    read -r -a geometry < <(xwininfo -root -tree 2>/dev/null |
      awk '/"syksyw"/ { split($(NF-1), s, /[x+]/); split($NF, a, /\+/); print a[2], a[3], s[1], s[2]; exit }')
    if [ ${#geometry[@]} -eq 4 ] && xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 >"$work/screen.ppm" &&
       python3 .ci/check_screenshot.py "$work/screen.ppm" "$work/ref.ppm" "${geometry[@]}" >"$work/check.txt"; then
      touch "$work/shown"
      return 0
    fi
    sleep 0.25
  done
}
status=0
LD_LIBRARY_PATH=$compat SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy CI_WHILE_RUNNING=shoot \
  ci_run_then_term 6 "$work/x11.out" "$work/x11.err" build/syksyw || status=$?
ci_xvfb_stop
fail=0
if [ -f "$work/shown" ]; then
  echo "sdl12-compat on x11: $(cat "$work/check.txt")"
else
  echo "FAIL sdl12-compat on x11: no 640x480 window showing the opening picture"
  cat "$work/check.txt" 2>/dev/null || true
  fail=1
fi
ci_check_end "sdl12-compat on x11" "$status" "$work/x11.out" || fail=1
[ "$fail" -eq 0 ] || exit 1

# --- The dummy drivers to the natural end, in the background (collected by --wait).
rm -rf "$state"
mkdir -p "$state"
echo "$compat" >"$state/folder"
(
  begin=$SECONDS
  LD_LIBRARY_PATH=$compat SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    nice -n 10 build/syksyw >"$state/out" 2>"$state/err" &
  pid=$!
  echo "$pid" >"$state/pid"
  sleep 3
  cp "/proc/$pid/maps" "$state/maps" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  echo "$status $((SECONDS - begin))" >"$state/status.part"
  mv "$state/status.part" "$state/status"
) >/dev/null 2>&1 &
echo "sdl12-compat on the dummy drivers: the whole demo runs in the background"
