#!/usr/bin/env bash
# Every way out of the real program, taken while it speaks or sounds, under Xvfb with real keys, real
# espeak-ng speech and tones into a private PulseAudio null sink. Each way is taken ROUNDS times (20
# unless given); every run must end with status 0 and leave ram.dat written exactly once, whole:
# - the close box while the main window's title is spoken (the voice window closed with Esc);
# - the close box during the Braille keyboard's two tones;
# - the close box during the game's first question;
# - the input dialog's "exit program" button during a game;
# - Program / Exit during a game;
# - SIGTERM during speech, in a game or not.
# Run inside scripts/with-audio --speech. WAY names the ways to take (all unless given), so that
# the ways can be run side by side, each in a run of its own.
#
#   exit_paths_e2e.sh PROGRAM CLOSE_WINDOW DATA_DIR OUTPUT_DIR [ROUNDS [WAY...]]
set -euo pipefail

program=$1
close_window=$2
data=$3
out=$4
rounds=${5:-20}
shift $(($# < 5 ? $# : 5))
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(close_while_title_is_spoken close_during_tones close_during_question
                              exit_button_during_game exit_command_during_game terminate_during_speech)
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
seed_random   # the pauses and the choices below
make_work_folder "$program" "$data"
start_display

# A random pause between `low` and `high` seconds.
pause_between() { awk -v l="$1" -v h="$2" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", l + rand() * (h - l) }'; }

# Starts the program with a watch on its folder, leaves `wid` set to its main window.
start_program() {
  rm -f "$work/ram.dat" "$work"/ram.dat.tmp-*
  : >"$out/writes.log"
  inotifywait -q -m -e moved_to -e close_write --format '%e %f' "$work" >"$out/writes.log" 2>/dev/null &
  watch=$!
  sleep 0.2
  launch LUNIRA_REPORT_SPEECH=1
  wid=$(find_window '^lunira - ' 100)
  [ -n "$wid" ] || fail "no main window"
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.5
}

# Waits for the program to end; checks its status and that ram.dat was written once, whole.
expect_clean_end() {
  local way=$1 status=0
  for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$way: the program did not end"
  wait "$app" || status=$?
  sleep 0.2
  kill "$watch" 2>/dev/null || true
  wait "$watch" 2>/dev/null || true
  [ "$status" = 0 ] || fail "$way: exit status $status"
  [ "$(stat -c %s "$work/ram.dat" 2>/dev/null)" = 65536 ] || fail "$way: ram.dat missing or not whole"
  local writes
  writes=$(grep -c ' ram.dat$' "$out/writes.log" || true)
  [ "$writes" = 1 ] || fail "$way: ram.dat written $writes times"
  ls "$work" | grep -q '\.tmp-' && fail "$way: a temporary file was left behind"
  return 0
}

# The voice window opened and closed with Esc, which then says the main window's title: returns as
# the title is handed to the voice.
voice_window_then_title() {
  local since
  since=$(said_count)
  xdotool key ctrl+h
  wait_for_said "$since" 'Nastavení hlasu'
  since=$(said_count)
  xdotool key Escape
  wait_for_said "$since" 'lunira - '
}

close_while_title_is_spoken() {
  voice_window_then_title
  sleep "$(pause_between 0 0.4)"
  "$close_window" "$wid"
}

# A desktop's logout: SIGTERM ends the program as the close box does, during a run or not.
terminate_during_speech() {
  if [ $((RANDOM % 2)) = 0 ]; then xdotool key ctrl+s; sleep "$(pause_between 0.4 0.8)"; else voice_window_then_title; fi
  kill -TERM "$app"
}

close_during_tones() {
  xdotool key ctrl+b
  sleep "$(pause_between 0.01 0.08)"
  "$close_window" "$wid"
}

close_during_question() {
  xdotool key ctrl+s
  sleep "$(pause_between 0.6 1.0)"
  "$close_window" "$wid"
}

# Up to the input dialog: Space answers no to the rules and to the codes, whenever each is asked.
to_input_dialog() {
  xdotool key ctrl+s
  for _ in $(seq 1 40); do
    sleep 0.7
    [ -n "$(xdotool search --name '^Vlož data$' 2>/dev/null | head -1)" ] && break
    xdotool key space
  done
  [ -n "$(find_window '^Vlož data$' 50)" ] || fail "the input dialog did not open"
  sleep 0.5
}

exit_button_during_game() {
  to_input_dialog
  xdotool key Tab Tab
  sleep "$(pause_between 0.1 0.5)"
  xdotool key space
}

exit_command_during_game() {
  xdotool key ctrl+s
  sleep "$(pause_between 0.5 1.5)"
  xdotool key alt+p
  sleep 0.3
  xdotool key Return
}

total=0
for way in "${ways[@]}"; do
  declare -F "$way" >/dev/null || fail "no way out named '$way'"
  for round in $(seq 1 "$rounds"); do
    start_program
    "$way"
    expect_clean_end "$way, round $round"
    total=$((total + 1))
  done
  echo "exit_paths_e2e: $way: $rounds of $rounds ended with status 0, ram.dat written once"
done
echo "exit_paths_e2e: passed: $total runs"
