#!/usr/bin/env bash
# The real program under Xvfb with real keys from xdotool, real espeak-ng speech and tones into a
# private PulseAudio null sink:
# - start a game, skip the rules and codes, ask for 9 and then 10 shots through the input dialog,
#   answer every shot with "k", hear the report, decline another game: the screen shows "hotovo";
# - open the screen review with Down, read a line, close it with Esc;
# - turn the Braille keyboard on, start again and type 10 as Braille chords (number sign, 1, 0);
# - Alt+F4 ends the program and leaves the memory image behind; the capture holds speech and tones.
# Run inside scripts/with-audio --speech.
#
#   program_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR
set -euo pipefail

program=$1
data=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
make_work_folder "$program" "$data"
start_display

parec --raw --format=s16le --channels=1 --rate=48000 --latency-msec=10 >"$out/capture.raw" &
rec=$!
launch LUNIRA_REPORT_SPEECH=1

wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "no main window"
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool windowfocus --sync "$wid"

# Each step waits for what the program says (its speech report) or shows.
said_game_to_shot_count
wait_for_dialog_keys
since=$(said_count)
xdotool type --delay 150 9
xdotool key Return
wait_for_said "$since" 'najmeňej ďesať.'
wait_for_said "$since" 'kolko chceš striel?'
wait_for_dialog_keys
said_ten_shots_to_the_next_game
since=$(said_count)
xdotool key space   # no more games
wait_for_said "$since" 'hotovo'
import -window root "$out/screen.png"

text=$(screen_text)
printf '%s\n' "$text" >"$out/screen.txt"
grep -q 'percent.' "$out/screen.txt" || fail "no success rate in the report"
grep -q 'hotovo' "$out/screen.txt" || fail "no 'hotovo' after the game"

# The screen review, now that the program has run once: Down opens it, and Down there reads a line.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
since=$(said_count)
xdotool key Down
review=$(find_window '^Obrazovka$' 50)
[ -n "$review" ] || fail "Down did not open the screen review"
wait_for_said "$since" 'Obrazovka'
wait_for_focus "$review"
since=$(said_count)
xdotool key Down
wait_for_said "$since" ''   # whatever the line holds
import -window root "$out/review.png"
xdotool key Escape
for _ in $(seq 1 50); do
  xdotool search --onlyvisible --name '^Obrazovka$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Obrazovka$' >/dev/null 2>&1 && fail "Esc did not close the screen review"

# Braille chords in the input dialog: the number sign (S J K L), then 1 (F) and 0 (D J K); the keys of
# a chord pressed one after another and let go together, as a hand does.
chord() {
  for k in "$@"; do xdotool keydown "$k"; sleep 0.1; done
  for k in "$@"; do xdotool keyup "$k"; sleep 0.05; done
  sleep 0.5
}
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+b
for _ in $(seq 1 50); do grep -q 'braillekeys=1' "$work/lunira.ini" && break; sleep 0.1; done
grep -q 'braillekeys=1' "$work/lunira.ini" || fail "the Braille keyboard setting was not written"
said_game_to_shot_count
wait_for_dialog_keys
chord s j k l
chord f
chord d j k
import -window root "$out/braille.png"
since=$(said_count)
xdotool key Return
wait_for_said "$since" 'striel.'   # "hraj, máš 10 striel."
since=$(said_count)
xdotool key space   # end this game at the first shot
wait_for_said "$since" 'hra je prerušená.'
wait_for_said "$since" 'chceš hrať ďalej?'
since=$(said_count)
xdotool key space
wait_for_said "$since" 'hotovo'
text=$(screen_text)
printf '%s\n' "$text" >"$out/screen2.txt"
grep -q 'hraj, máš 10' "$out/screen2.txt" || fail "the Braille chords did not type 10"
grep -q 'hra je prerušená' "$out/screen2.txt" || fail "Space at a shot did not end the game"

xdotool key alt+F4
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the program"
[ "$(stat -c %s "$work/ram.dat")" = 65536 ] || fail "no memory image after Alt+F4"
kill "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true

rms=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/capture.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
seconds=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/capture.raw" -n stat 2>&1 | awk '/Length/ {print $3}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "the capture is silent (RMS $rms)"
# The puck's ticks are 300 Hz tones: the band around them must carry sound of its own.
band=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/capture.raw" -n sinc 290-310 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$band" 'BEGIN { exit !(r > 0.005) }' || fail "no puck tones in the capture (300 Hz RMS $band)"
echo "program_e2e: passed: ${seconds}s captured, RMS $rms; screen and capture in $out"
