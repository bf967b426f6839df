#!/usr/bin/env bash
# The sound server restarted in the middle of a game, gone for 3 s (as a PipeWire update or a
# PulseAudio crash does it): the game goes on meanwhile, the program says once that the sound is back,
# and the next shots are heard on the new server. Run inside scripts/with-audio --speech (which says
# how to restart the server).
#
#   sound_server_restart_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR [SOUND_OUTPUT]
#
# SOUND_OUTPUT is LUNIRA_SOUND_OUTPUT's value: empty (the default) for the program's own choice, the
# server's API; sdl for SDL.
set -euo pipefail

program=$1
data=$2
out=$3
sound_output=${4-}
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
[ -n "${LUNIRA_AUDIO_RESTART:-}" ] || { echo "run inside scripts/with-audio" >&2; exit 2; }
make_work_folder "$program" "$data"
start_display

launch LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1 LUNIRA_SOUND_OUTPUT="$sound_output"
wait_for_ready
main_window
said_game_to_shot_count
wait_for_dialog_keys
since=$(said_count)
xdotool type --delay 150 10
xdotool key Return
wait_for_said "$since" 'striel.'   # "hraj, máš 10 striel."

# The first shot, then the server goes for 3 s while the player keeps answering.
xdotool key k
"$LUNIRA_AUDIO_RESTART" 3 &
restart=$!
for _ in 1 2 3 4; do xdotool key k; sleep 1; done
wait "$restart" || fail "the sound server did not start again"
kill -0 "$app" 2>/dev/null || fail "the program ended while the server was gone"

# On the new server: the note, once, and the next shots' tones in the capture.
parec --raw --format=s16le --channels=1 --rate=48000 --latency-msec=10 >"$out/after.raw" &
rec=$!
wait_for_said "$since" 'Zvuk se na chvíli ztratil a je zpět.'
answer_shots_until_said_report 10
kill "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true
notes=$(grep -cF 'Zvuk se na chvíli ztratil a je zpět.' "$out/program.log" || true)
[ "$notes" = 1 ] || fail "the note that the sound is back was said $notes times"
band=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/after.raw" -n sinc 290-310 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$band" 'BEGIN { exit !(r > 0.005) }' || fail "no puck tones on the new server (300 Hz RMS $band)"

xdotool key space   # no more games
wait_for_said "$(said_count)" 'hotovo' 2>/dev/null || true
xdotool key alt+F4
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the program"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "exit status $status"
echo "sound_server_restart_e2e: passed: the note said once, puck tones at 300 Hz RMS $band on the new server"
