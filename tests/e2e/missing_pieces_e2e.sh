#!/usr/bin/env bash
# The real program with a piece missing or broken, under Xvfb with real keys (inside
# scripts/with-audio --speech). Each start must come up, say what is wrong (the box's text also goes
# to standard error), keep speaking where it can, and end cleanly:
# - no audio device: the box says so, and a game still goes from question to question (its speech
#   plays on the silent device and its waits end);
# - espeak-ng's data missing: espeak-ng's own words, said by the desktop's speech service, which
#   speaks instead;
# - the system voice chosen but the speech service unreachable: no box and no wait at start; Start
#   says (once, in the program's own voice) that the service cannot be reached, and the game goes on;
# - BrlAPI and libspeechd not installed (hidden in a mount namespace of the start's own), the system
#   voice chosen: no box at start, the program's own voice stands in and says so once, and a game is
#   heard (sound on the null sink) — each missing library costs only its own feature;
# - the offscreen platform: the program starts, and SIGTERM ends it with its memory image saved.
#
#   missing_pieces_e2e.sh PROGRAM CLOSE_WINDOW DATA_DIR OUTPUT_DIR
set -euo pipefail

program=$1
close_window=$2
data=$3
out=$4
mkdir -p "$out"

source "$(dirname "$0")/desktop.sh"
make_work_folder "$program" "$data"
empty_folder=$(mktemp -d /tmp/lunira-empty.XXXXXX)
to_remove+=("$empty_folder")
start_display

# The first two questions of a game, each answered with Space once it is on the screen: the second
# comes only when the first one's speech has ended.
first_questions() {
  xdotool key ctrl+s
  wait_for_text 'chceš pravidlá?'
  xdotool key space
  wait_for_text 'chceš kódy?'
}

start_afresh "" PULSE_SERVER=unix:/nonexistent/lunira-no-server SDL_AUDIODRIVER=nosuchdriver
answer_box "Nelze spustit zvukový výstup"
main_window
grep -q 'voiceallowed=1' "$work/lunira.ini" || fail "no audio device wrote voiceallowed=0"
first_questions
end_by_close_box "no audio device"

start_afresh "" ESPEAK_DATA_PATH="$empty_folder" LUNIRA_REPORT_SPEECH=1
answer_box "Hlas programu (espeak-ng) nelze spustit" said
main_window
first_questions
end_by_close_box "espeak-ng data missing"

start_afresh '[voice]\nSAPI5=1' SPEECHD_ADDRESS=inet_socket:127.0.0.1:9
main_window
[ -z "$(find_window '^lunira$' 20)" ] || fail "a box at start-up although nothing was spoken yet"
# The program's own voice says once that it stands in for the service, and the game goes on.
first_questions
grep -q '^lunira: .*speech-dispatcher' "$out/program.log" || fail "nothing said about the unreachable service"
[ -z "$(find_window '^lunira$' 10)" ] || fail "a box for the unreachable service"
end_by_close_box "speech service unreachable"

run_as=("$(dirname "$0")/without_libraries.sh" libbrlapi libspeechd --)
if "${run_as[@]}" true; then
  start_afresh '[voice]\nSAPI5=1' LUNIRA_REPORT_SPEECH=1
  main_window
  [ -z "$(find_window '^lunira$' 20)" ] || fail "without BrlAPI and libspeechd: a box at start-up"
  parec --raw --format=s16le --channels=1 --rate=48000 --latency-msec=10 >"$out/without-libraries.raw" &
  rec=$!
  first_questions
  kill "$rec" 2>/dev/null || true
  wait "$rec" 2>/dev/null || true
  grep -q '^braille display: none without BrlAPI' "$out/program.log" || fail "nothing said of the missing BrlAPI"
  grep -q '^lunira: .*speech-dispatcher' "$out/program.log" || fail "nothing said of the missing speech service"
  grep -q '^speech: chceš pravidlá?' "$out/program.log" || fail "without libspeechd the program's own voice did not speak"
  rms=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/without-libraries.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || fail "without BrlAPI and libspeechd nothing was heard (RMS $rms)"
  end_by_close_box "without BrlAPI and libspeechd"
else
  echo "missing_pieces_e2e: without BrlAPI and libspeechd: not tried, no mount namespace can be made here"
fi
run_as=()

rm -f "$work/ram.dat"
(cd "$work" && exec env QT_QPA_PLATFORM=offscreen LUNIRA_REPORT_READY=1 ./lunira) >"$out/program.log" 2>&1 &
app=$!
wait_for_ready
kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "offscreen: SIGTERM gave exit status $status"
[ "$(stat -c %s "$work/ram.dat" 2>/dev/null)" = 65536 ] || fail "offscreen: SIGTERM saved no memory image"
echo "missing_pieces_e2e: offscreen platform: passed"
echo "missing_pieces_e2e: passed"
