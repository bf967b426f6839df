#!/usr/bin/env bash
# The real program's command line, with no display at all: --version answers (status 0), a wrong
# argument is refused with the usage on standard error (status 2), also beside a toolkit option.
#
#   command_line_without_display.sh PROGRAM
set -u
program=$1
failed=0
check() {
  local want_status=$1 want_text=$2 stream=$3
  shift 3
  local out err status
  out=$(mktemp) err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$out" 2>"$err"
  status=$?
  local text
  text=$(cat "$([ "$stream" = stdout ] && echo "$out" || echo "$err")")
  if [ "$status" != "$want_status" ] || ! grep -qF -- "$want_text" <<<"$text"; then
    echo "FAILED: lunira $*: status $status (wanted $want_status), $stream: $text" >&2
    echo "standard error: $(cat "$err")" >&2
    failed=1
  fi
  rm -f "$out" "$err"
}
check 0 "lunira " stdout --version
check 0 "Usage: lunira [options]" stdout --help-all
check 2 "Unknown option 'bogus'." stderr --bogus
check 2 "Usage: lunira [options]" stderr -platform xcb --bogus
check 2 "Unexpected argument 'game.bas'." stderr game.bas
exit "$failed"
