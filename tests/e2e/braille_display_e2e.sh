#!/usr/bin/env bash
# The braille display on a real BRLTTY daemon, on its terminal driver (40 cells) drawing on a
# pseudo-terminal that braille_tty.py reads:
# - a whole game of 10 shots: every line with a letter or a digit that the screen shows at its end
#   was on the display, the input
#   line shows what is typed into it;
# - the screen review: the display shows the line under the review's caret, the caret's cell marked;
# - the program killed: the daemon drops its connection, and with it the display;
# - a daemon that refuses the connection: one message naming BRLTTY, shown and said; no daemon at
#   all: no message.
# Run inside scripts/with-audio.
#
#   braille_display_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR
set -euo pipefail

program=$1
data=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
tty_reader="$(dirname "$0")/braille_tty.py"
make_work_folder "$program" "$data"
start_display

# The display's row now, and every row it has shown ("cursor<TAB>text" lines).
display_now() { tail -1 "$out/display.log"; }
wait_for_display() {
  local expected=$1
  for _ in $(seq 1 50); do
    [ "$(display_now)" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "the display shows '$(display_now)', not '$expected'"
}
start_daemon() {
  local host=$1 auth=${2:-none}
  /usr/bin/python3 "$tty_reader" "$host" 40 "$out/display.log" "$auth" &
  watch=$!
  # Ready when the display shows its own text and BrlAPI's socket takes connections.
  for _ in $(seq 1 100); do
    grep -q 'no screen' "$out/display.log" 2>/dev/null && [ -S "/var/lib/BrlAPI/${host#:}" ] && return 0
    sleep 0.1
  done
  fail "BRLTTY did not start: $(cat "$out/display.log.daemon" 2>/dev/null | tail -3)"
}
stop_daemon() { kill "$watch" 2>/dev/null || true; wait "$watch" 2>/dev/null || true; }
# Starts the program looking for BRLTTY at `host` and puts the keys on its main window.
start_program() {
  local host=$1
  launch LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1 BRLAPI_HOST="$host"
  wid=$(find_window '^lunira - ' 100)
  [ -n "$wid" ] || fail "no main window (BrlAPI host $host)"
  xdotool windowfocus --sync "$wid"
  wait_for_ready
}

host=":$(($$ % 800 + 100))"
start_daemon "$host"
start_program "$host"

# A whole game.
since=$(said_count)
xdotool key ctrl+s
wait_for_said "$since" 'chceš pravidlá?'
wait_for_display "-1	chceš pravidlá? stlač hociktorú klávesu"
xdotool key space
wait_for_said "$since" 'chceš kódy?'
xdotool key space
wait_for_dialog_keys
before_shots=$(said_count)
xdotool type --delay 150 10
wait_for_display "2	10"
xdotool key Return
answer_shots_until_said_report 10
wait_for_said "$before_shots" 'chceš hrať ďalej?'   # after the report, the record and the beeps
since=$(said_count)
xdotool key space   # no more games
wait_for_said "$since" 'hotovo'
wait_for_display "-1	hotovo"
# Every line on the screen now was on the display as the game printed it (its first 40 characters).
# A line of punctuation alone (";") is not spoken, so the next line follows it at once: the display
# shows where the screen settles, and such a line may never stand on it long enough to be shown.
screen_text >"$out/screen.txt"
lines=0
while IFS= read -r line; do
  shown=$(printf '%s' "${line:0:40}" | sed 's/ *$//')
  [[ "$shown" =~ [[:alnum:]] ]] || continue
  lines=$((lines + 1))
  cut -f2 "$out/display.log" | grep -qxF -- "$shown" || fail "the line '$shown' was never on the display"
done <"$out/screen.txt"
[ "$lines" -ge 10 ] || fail "only $lines lines on the screen"

# The screen review follows its caret: the second line (as the review says it), then three
# characters on.
since=$(said_count)
xdotool key Down
review=$(find_window '^Obrazovka$' 50)
[ -n "$review" ] || fail "Down did not open the screen review"
wait_for_said "$since" 'Obrazovka'
wait_for_focus "$review"
since=$(said_count)
xdotool key Down
wait_for_said "$since" ''   # the line, whatever it holds
second=$(grep '^speech: ' "$out/program.log" | tail -n +$((since + 1)) | head -1 | sed 's/^speech: //' | cut -c1-40 | sed 's/ *$//')
[ -n "$second" ] || fail "the review said no line after Down"
wait_for_display "0	$second"
xdotool key Right Right Right
wait_for_display "3	$second"
since=$(said_count)
xdotool key Escape
wait_for_said "$since" 'konec obrazovky'

# Killed: the daemon lets go of the program's connection at once, and with it the display (this
# terminal driver leaves the last text standing, so the connection is what shows it).
daemon_connections() { ss -x 2>/dev/null | grep -c "/var/lib/BrlAPI/${host#:} " || true; }
[ "$(daemon_connections)" = 1 ] || fail "the daemon holds $(daemon_connections) connections, not the program's one"
kill -KILL "$app"
wait "$app" 2>/dev/null || true
for _ in $(seq 1 30); do
  [ "$(daemon_connections)" = 0 ] && break
  sleep 0.1
done
[ "$(daemon_connections)" = 0 ] || fail "the daemon still holds the killed program's connection"
stop_daemon

# A daemon that refuses the connection: one message, naming BRLTTY. The program goes on.
host=":$(($$ % 800 + 901))"
start_daemon "$host" keyfile:/nonexistent
launch LUNIRA_REPORT_SPEECH=1 BRLAPI_HOST="$host"
box=$(find_window '^lunira$' 100)
[ -n "$box" ] || fail "no message about the refused connection"
wait_for_said 0 '(BRLTTY)'
# The box's text goes to standard error, and is spoken, once.
[ "$(grep -c '^lunira: .*(BRLTTY)' "$out/program.log")" = 1 ] || fail "not one box about BRLTTY: $(grep BRLTTY "$out/program.log")"
[ "$(grep -c '^speech: .*(BRLTTY)' "$out/program.log")" = 1 ] || fail "the box about BRLTTY was not said once"
kill -TERM "$app"
wait "$app" 2>/dev/null || true
stop_daemon

# No daemon: the program starts and speaks as without a display, and says nothing about one.
start_program ":$(($$ % 800 + 1801))"
since=$(said_count)
xdotool key ctrl+s
wait_for_said "$since" 'hra hokej.'   # the greeting before it depends on the time of day
grep -qi 'braill\|BRLTTY' "$out/program.log" && fail "a message about a display that is not there"
kill -TERM "$app"
wait "$app" 2>/dev/null || true
echo "braille_display_e2e: passed ($lines screen lines seen on the display)"
