# shellcheck shell=bash
# Helpers for the CI scripts that run the real program: sourced, not run.

CLOSING_LINE='Segmentation vault (whore bumped)'

# Installs the Debian packages that are missing (root, as in the Makefile).
ci_need() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
}

# Starts Xvfb on a free display (screen geometry WxHxD) and exports DISPLAY.
# The caller stops it with ci_xvfb_stop. -noreset: by default the server
# resets when its last client leaves and refuses the next program meanwhile.
ci_xvfb_start() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
  XVFB_PID=$!
  local _
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start"; return 1; }
  DISPLAY=":$(cat "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
}

ci_xvfb_stop() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

# True once process $1 catches SIGTERM: SDL's handler turns it into a quit
# event; before that the signal would simply kill the program.
ci_catches_sigterm() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}

# ci_run_then_term SECONDS OUT ERR COMMAND...: runs COMMAND for SECONDS, then
# ends it with SIGTERM (SIGKILL if it has not ended 60 s later) and returns its
# exit status. CI_PID holds its process id while it runs; a function named in
# CI_WHILE_RUNNING is called with that id halfway.
ci_run_then_term() {
  local seconds=$1 out=$2 err=$3
  shift 3
  "$@" >"$out" 2>"$err" &
  CI_PID=$!
  local half=$((seconds / 2))
  sleep "$half"
  [ -n "${CI_WHILE_RUNNING:-}" ] && "$CI_WHILE_RUNNING" "$CI_PID"
  sleep $((seconds - half))
  local _
  for _ in $(seq 300); do
    ci_catches_sigterm "$CI_PID" && break
    kill -0 "$CI_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$CI_PID" 2>/dev/null || true
  for _ in $(seq 600); do
    kill -0 "$CI_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$CI_PID" 2>/dev/null; then
    echo "still running 60 s after SIGTERM: killed"
    kill -KILL "$CI_PID" 2>/dev/null || true
  fi
  local status=0
  wait "$CI_PID" || status=$?
  return "$status"
}

# ci_check_end NAME STATUS OUT: the closing line alone on standard output and status 0.
ci_check_end() {
  if [ "$2" -ne 0 ] || [ "$(cat "$3")" != "$CLOSING_LINE" ]; then
    echo "FAIL $1: status $2, output:"
    cat "$3"
    return 1
  fi
}
