#!/usr/bin/env bash
# A storm of keys on the real program under Xvfb (inside scripts/with-audio --speech): EVENTS random
# key events (20,000 unless given) at a high rate while games run — letters, digits, Space, Enter,
# Esc, arrows, F-keys, Braille chords with the Braille keyboard on, the menu shortcuts, Alt with a
# letter — then a check that the program still answers: Ctrl+S starts a game whose first question is
# shown and heard. It records and asserts: the process alive, resident memory grown by less than 10 %,
# the threads bounded, and the deepest nesting of event loops (the program reports it at its end)
# under a bound.
#
# Left out of the storm, because they end the program or silence it by design (the final check needs
# it running and speaking): Alt+F4, the Program menu (Alt+P: its Exit), Tab and Alt+K (the input
# dialog's exit button and its access key), F10, the sounds and voice windows (Ctrl+D, Ctrl+H, the
# Settings menu's Alt+S: they turn the voice off or down).
#
# The storm is random: its seed is printed, and LUNIRA_TEST_SEED=N makes the same keys again. When the
# program ends during the storm, the failure says how (status or signal, and the way out it took, from
# its ending report), shows its last speech, keeps the last 200 events sent and, after a crash, the
# backtrace of its core.
#
#   key_storm_e2e.sh PROGRAM CLOSE_WINDOW DATA_DIR OUTPUT_DIR [EVENTS]
set -euo pipefail

program=$1
close_window=$2
data=$3
out=$4
events=${5:-20000}
mkdir -p "$out"

# The deepest nesting the program may reach. Fixed levels: the main loop (1), a run's wait for speech
# or a tone (1), a modal window over it — the input dialog, the screen review or a settings window
# (1) — and an error or message box (1), each with the wait its own speech or tone sets off (up to 2).
# A key typed while the answer to the key before it is said does not add a level: it cuts that answer
# and is handled after it (this storm's seed 592819336 reached 13 levels before that, 5 since). The
# bound leaves one level to spare and still catches a window that opens inside itself: each such
# opening adds three levels (its modal loop, its tones' and its speech's waits).
readonly max_nesting=7
readonly max_threads=24

source "$(dirname "$0")/desktop.sh"
seed_random
make_work_folder "$program" "$data"
start_display
events_log="$out/storm-events.log"
: >"$events_log"

launch LUNIRA_REPORT_NESTING=1 LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_ENDING=1
wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "no main window"
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool windowfocus --sync "$wid" 2>/dev/null || true

rss() { awk '/^VmRSS/ {print $2}' "/proc/$app/status"; }
threads() { awk '/^Threads/ {print $2}' "/proc/$app/status"; }

# Fails when the program has ended, saying how and which way out it took.
check_alive() {
  kill -0 "$app" 2>/dev/null && return 0
  local how cause
  how=$(how_it_ended)
  cause=$(sed -n 's/^lunira: ending: //p' "$out/program.log" | tail -1)
  fail "the program ended $1 ($how; ${cause:+its way out: $cause}${cause:-no way out reported: a crash or an exit past the one way out})"
}

# One game played through first, so that what a game allocates once is in the baseline. Each step
# waits for what the program says.
said_game_to_codes_question
since=$(said_count)
xdotool key space
wait_for_dialog_keys
wait_for_said "$since" 'kolko chceš striel?'
since=$(said_count)
xdotool type --delay 150 10
xdotool key Return
wait_for_said "$since" 'striel.'
since=$(said_count)
xdotool key space   # ends the game at the first shot
wait_for_said "$since" 'chceš hrať ďalej?'
since=$(said_count)
xdotool key space   # no more games
wait_for_said "$since" 'hotovo'
baseline_rss=$(rss)
baseline_threads=$(threads)
xdotool key ctrl+b  # the Braille keyboard on: the dot keys type chords from here on

keys=(a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 comma apostrophe period
      space space space Return Return Escape Escape Up Down Left Right Up Down Home End BackSpace Delete
      F1 F2 F3 F4 F5 F6 F7 F8 F9 F11 F12 ctrl+s ctrl+s ctrl+b ctrl+e ctrl+p alt+Up
      alt+a alt+b alt+c alt+d alt+f alt+g alt+l alt+x KP_Divide KP_7 KP_Enter)
dots=(f d s j k l)
script="$out/storm.xdo"
sent=0
batch=0
peak_threads=$baseline_threads
while [ "$sent" -lt "$events" ]; do
  : >"$script"
  for _ in $(seq 1 100); do
    if [ $((RANDOM % 6)) = 0 ]; then
      # A chord: two or three dot keys down together, then up.
      chord=("${dots[RANDOM % 6]}" "${dots[RANDOM % 6]}" "${dots[RANDOM % 6]}")
      count=$((2 + RANDOM % 2))
      for ((i = 0; i < count; i++)); do echo "keydown ${chord[i]}" >>"$script"; done
      for ((i = 0; i < count; i++)); do echo "keyup ${chord[i]}" >>"$script"; done
      sent=$((sent + 2 * count))
    else
      echo "key --delay 2 ${keys[RANDOM % ${#keys[@]}]}" >>"$script"
      sent=$((sent + 2))  # a press and a release
    fi
  done
  check_alive "during the storm, after $sent key events"
  { echo "# batch $batch, after $sent key events"; cat "$script"; } >>"$events_log"
  xdotool "$script" 2>/dev/null || true
  batch=$((batch + 1))
  if [ $((batch % 10)) = 0 ]; then
    now=$(threads)
    [ "$now" -gt "$peak_threads" ] && peak_threads=$now
  fi
done
check_alive "after the storm"

# Back to a known place: every window closed and no run under way. The input dialog is answered with
# 10 (typed, or as Braille chords when the storm left the Braille keyboard on), a game is ended with
# Space at its first shot and another game declined, any other window closed with Esc.
chord() {
  for k in "$@"; do xdotool keydown "$k"; sleep 0.05; done
  for k in "$@"; do xdotool keyup "$k"; sleep 0.05; done
  sleep 0.3
}
other_window() { xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | grep -v '^lunira - ' | head -1 || true; }
# The window with the keys: the one on top, when windows stand over each other (the screen review
# opened from the input dialog).
focused_window() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
settle() {
  local settled=0 answers=0
  for _ in $(seq 1 80); do
    window=$(other_window)
    focused=$(focused_window)
    if [ -n "$window" ] && [ -n "$focused" ] && [ "$focused" != "Vlož data" ] && [ "${focused#lunira - }" = "$focused" ]; then
      # Another window on top (the review over the input dialog, a settings window): closed first.
      xdotool key Escape
    elif [ "$window" = "Vlož data" ] || [ "$focused" = "Vlož data" ]; then
      xdotool key --delay 50 Home shift+End Delete
      # Typed, or as chords: which one the Braille keyboard the storm left takes is found by trying.
      answers=$((answers + 1))
      if [ $((answers % 2)) = 1 ]; then
        xdotool type --delay 100 10
      else
        chord s j k l; chord f; chord d j k
      fi
      xdotool key Return
    elif [ -n "$window" ]; then
      xdotool key Escape
    elif screen_text | grep -v '^ *$' | tail -1 | grep -q 'hotovo\|ready'; then
      settled=1
      break
    elif grep -qi '^braillekeys=1' "$work/lunira.ini" 2>/dev/null; then
      # The game's questions are answered with a typed Space: the Braille keyboard the storm left on
      # goes off first (the settings file says its state).
      echo "key_storm_e2e: the Braille keyboard is on ($1): Ctrl+B turns it off"
      xdotool key ctrl+b
    else
      xdotool key space
    fi
    sleep 1
  done
  [ "$settled" = 1 ] || fail "the program did not come back to its main window ($1)"
  sleep 2
}
settle "after the storm"
final_rss=$(rss)
final_threads=$(threads)
[ "$final_threads" -gt "$peak_threads" ] && peak_threads=$final_threads

xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool windowfocus --sync "$wid" 2>/dev/null || true
parec --raw --format=s16le --channels=1 --rate=48000 --latency-msec=10 >"$out/greeting.raw" &
rec=$!
since=$(said_count)
xdotool key ctrl+s
# The greeting has been played out before the question is handed to the voice.
wait_for_said "$since" 'chceš pravidlá?'
kill "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true
rms=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/greeting.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || fail "the greeting after the storm was not heard (RMS $rms)"
settle "after the greeting"

"$close_window" "$wid"
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the close box did not end the program"
status=0
wait "$app" || status=$?
nesting=$(awk -F': ' '/deepest nesting of event loops/ {print $3}' "$out/program.log")

growth=$(awk -v a="$baseline_rss" -v b="$final_rss" 'BEGIN { printf "%.1f", (b - a) * 100 / a }')
echo "key_storm_e2e: $sent key events; resident memory ${baseline_rss} kB -> ${final_rss} kB (${growth} %);" \
     "threads ${baseline_threads} -> ${final_threads}, at most ${peak_threads}; deepest nesting ${nesting:-?};" \
     "exit status $status"
[ "$status" = 0 ] || fail "exit status $status after the storm"
[ -n "$nesting" ] || fail "the program reported no nesting"
[ "$nesting" -le "$max_nesting" ] || fail "event loops nested $nesting deep (bound $max_nesting)"
awk -v g="$growth" 'BEGIN { exit !(g < 10) }' || fail "resident memory grew by $growth %"
[ "$peak_threads" -le "$max_threads" ] || fail "$peak_threads threads (bound $max_threads)"
echo "key_storm_e2e: passed"
