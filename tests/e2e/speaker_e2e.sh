#!/usr/bin/env bash
# Who speaks, on the real program under Xvfb with real espeak-ng and speech-dispatcher (inside
# scripts/with-audio --speech), read from the program's speech report (LUNIRA_REPORT_SPEECH):
# - every box of the start-up is said while it is up (a damaged Braille table, a language that does
#   not exist, refused dot keys, no sound device);
# - with the voice off nothing at all is said, with the program's voice or with the speech service
#   chosen, on a journey through the menus, every window, a box, a game and the screen review;
# - a first start without espeak-ng's data leaves the voice on: the next start, with the data back,
#   speaks the game;
# - the voice window opened before the first Start keeps the saved voice and its values;
# - a saved voice that is no longer installed is said once, and the game is heard in another voice;
# - a menu opened during a game holds the game, and the line it cut is said again when it closes;
# - the speech service (chosen) ending in a game: the program's own voice says once that it stands in,
#   the game goes on heard, and once the service is back it is given the game's texts again.
#
#   speaker_e2e.sh PROGRAM CLOSE_WINDOW DATA_DIR OUTPUT_DIR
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

# Starts the program afresh with its speech report on.
start() {
  local settings=$1
  shift
  start_afresh "$settings" LUNIRA_REPORT_SPEECH=1 "$@"
}
# Waits until the window named `title` is up, then closes it with Esc and waits until it is gone.
close_with_escape() {
  local title=$1
  [ -n "$(find_window "^$title\$" 50)" ] || fail "the window '$title' did not open"
  xdotool key Escape
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "Esc did not close '$title'"
}

# ---- every box of the start-up is said ----
# startup_box WHAT TEXT SETTINGS [VARIABLE=VALUE ...]: the work folder holds the damage already.
startup_box() {
  local what=$1 text=$2 settings=$3
  shift 3
  start "$settings" "$@"
  answer_box "$text" said
  main_window
  end_by_close_box "box said: $what"
  cp "$data"/czech.ebt "$work"/
}
: >"$work/czech.ebt"
startup_box "the Braille table empty" "czech.ebt" ""
startup_box "a language that does not exist" "určuje jazyk 5000" '[environment]\nlanguage=5000'
startup_box "refused dot keys" "určuje klávesy bodů" '[keyboard]\ndotkeys=ab'
startup_box "no sound device" "Nelze spustit zvukový výstup" "" PULSE_SERVER=unix:/nonexistent/lunira-no-server SDL_AUDIODRIVER=nosuchdriver

# ---- a first start on an English desktop ----
# No settings file and LANG=en_US.UTF-8: English captions, the title said in English as the window
# gets the keys, English kept in the new settings file.
start "" LANGUAGE= LANG=en_US.UTF-8
wid=$(find_window '^lunira - Lunira Basic Interpreter$' 100)
[ -n "$wid" ] || fail "an English desktop's first start: the window is not captioned in English ($(xdotool search --onlyvisible --name '^lunira' getwindowname 2>/dev/null | head -1))"
main_window
wait_for_said 0 'lunira - Lunira Basic Interpreter'
grep -q '^language=2000' "$work/lunira.ini" || fail "an English desktop's first start: English not kept in the settings"
end_by_close_box "an English desktop's first start"

# ---- the voice off: nothing is said ----
# Menus, the settings windows, a box, a game to its end and the screen review, by keys, each step
# waiting for what the screen shows.
journey() {
  main_window
  xdotool key alt+s
  sleep 0.5
  xdotool key Escape Escape
  xdotool key ctrl+d
  close_with_escape "Nastavení zvuků"
  xdotool key ctrl+e   # another language chosen: a box says it applies at the next start
  [ -n "$(find_window '^Nastavení prostředí$' 50)" ] || fail "Ctrl+E did not open the environment window"
  xdotool key Down Return
  box=$(find_window '^lunira$' 100)
  [ -n "$box" ] || fail "a new language showed no box"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key Return
  main_window
  start_game_to_shot_count
  xdotool type --delay 150 10
  xdotool key Return
  wait_for_text 'striel.'
  xdotool key space   # ends the game at the first shot
  wait_for_text 'chceš hrať ďalej?'
  xdotool key space   # no more games
  wait_for_text 'hotovo\|ready'   # the language chosen above already names the program's own texts
  xdotool key Down
  [ -n "$(find_window '^Obrazovka$' 50)" ] || fail "Down did not open the screen review"
  xdotool key Down Right ctrl+Right End
  close_with_escape "Obrazovka"
}
for row in "the program's voice|[voice]\nvoiceallowed=0" "the speech service|[voice]\nvoiceallowed=0\nSAPI5=1"; do
  what=${row%%|*}
  start "${row#*|}"
  journey
  said=$(grep -c '^speech: ' "$out/program.log" || true)
  [ "$said" = 0 ] || fail "the voice off, $what chosen: $said texts said: $(grep '^speech: ' "$out/program.log" | head -3 | tr '\n' '|')"
  end_by_close_box "the voice off, $what chosen: nothing said"
done

# ---- a first start without espeak-ng's data does not silence the next ----
start "" ESPEAK_DATA_PATH="$empty_folder"
answer_box "espeak-ng" said
main_window
end_by_close_box "first start without espeak-ng's data"
grep -q 'voiceallowed=1' "$work/lunira.ini" || fail "the first start without espeak-ng's data turned the voice off"
rm -f "$work/ram.dat"
launch LUNIRA_REPORT_SPEECH=1   # the same settings file, espeak-ng's data back
main_window
since=$(said_count)
xdotool key ctrl+s
wait_for_said "$since" 'chceš pravidlá?'
end_by_close_box "the next start, with espeak-ng's data, speaks the game"

# ---- the voice window before the first Start keeps the saved voice ----
start '[voice]\nvoiceallowed=1\n[Voice]\nperson=Slovak\npitch=70\nspeed=260\nvolume=200'
main_window
since=$(said_count)
xdotool key ctrl+h
wait_for_said "$since" 'Hlasy Slovak'
close_with_escape "Nastavení hlasu"
for key in person=Slovak pitch=70 speed=260 volume=200; do
  grep -qi "^$key\$" "$work/lunira.ini" || fail "the voice window before the first Start lost $key: $(tr '\n' ' ' <"$work/lunira.ini")"
done
end_by_close_box "the voice window before the first Start keeps the saved voice"

# ---- a saved voice that is not installed ----
start '[voice]\nvoiceallowed=1\n[Voice]\nperson=Nosuchvoice\npitch=50\nspeed=175\nvolume=200'
main_window
since=$(said_count)
xdotool key ctrl+s
answer_box "Nosuchvoice" said
main_window
wait_for_said "$since" 'chceš pravidlá?'
xdotool key space
wait_for_said "$since" 'chceš kódy?'
notes=$(grep '^speech: ' "$out/program.log" | grep -c 'Nosuchvoice' || true)
[ "$notes" = 1 ] || fail "the missing voice was said $notes times"
grep -qi '^person=Nosuchvoice$' "$work/lunira.ini" || fail "the saved name was not kept"
end_by_close_box "a saved voice that is not installed"

# ---- a menu opened during a run holds the run, and the line it cut is said again ----
start ""
main_window
since=$(said_count)
xdotool key ctrl+s
wait_for_said "$since" 'chceš pravidlá?'
since=$(said_count)
xdotool key alt+p   # the Program menu over the rules question
wait_for_said "$since" 'Program'
since=$(said_count)
xdotool key Escape
wait_for_said "$since" 'chceš pravidlá?'
grep '^speech: ' "$out/program.log" | tail -n +$((since + 1)) | head -1 | grep -qF 'chceš pravidlá?' ||
  fail "after the menu, the rules question was not the first thing said again"
since=$(said_count)
xdotool key space
wait_for_said "$since" 'chceš kódy?'
end_by_close_box "a menu during a run holds it"

# ---- the speech service goes away in a game and comes back ----
# speech-dispatcher as scripts/with-audio starts it, on the same socket; its log at level 5 holds every
# text it is given.
service_folder=$(mktemp -d /tmp/lunira-speechd.XXXXXX)
to_remove+=("$service_folder")
start_service() {
  speech-dispatcher -s -t 0 -l 5 -C "$XDG_RUNTIME_DIR/speechd-conf" -c unix_socket -S "${SPEECHD_ADDRESS#unix_socket:}" \
    -L "$service_folder" -P "$service_folder/pid" >/dev/null 2>&1 &
  service=$!
  for _ in $(seq 1 50); do [ -S "${SPEECHD_ADDRESS#unix_socket:}" ] && return 0; sleep 0.1; done
  fail "speech-dispatcher did not start again"
}
start '[voice]\nvoiceallowed=1\nSAPI5=1'
main_window
said_game_to_codes_question
# The service started for this test run ends while the game asks.
first_service=$(cat "$XDG_RUNTIME_DIR/speechd.pid")
kill "$first_service"
for _ in $(seq 1 50); do kill -0 "$first_service" 2>/dev/null || break; sleep 0.1; done
since=$(said_count)
xdotool key space   # no codes: the game goes on, heard through the program's own voice
wait_for_said "$since" 'kolko chceš striel?'
wait_for_dialog
notes=$(grep '^speech: ' "$out/program.log" | grep -c 'místo ní mluví hlas programu' || true)
[ "$notes" = 1 ] || fail "the program's own voice standing in was said $notes times"
grep -q '^lunira: .*místo ní mluví hlas programu' "$out/program.log" || fail "the stand-in was not written to standard error"
[ -z "$(xdotool search --onlyvisible --name '^lunira$' 2>/dev/null)" ] || fail "a box for a service that went away"
start_service
since=$(said_count)
xdotool type --delay 150 10
xdotool key Return
wait_for_said "$since" 'striel.'
xdotool key space   # ends the game at the first shot
wait_for_said "$since" 'chceš hrať ďalej?'
xdotool key space   # no more games
wait_for_said "$since" 'hotovo'
grep -q 'DATA:|.*chceš hrať ďalej?' "$service_folder"/speech-dispatcher.log ||
  fail "the service, back, was not given the game's texts"
# Start works and speaks afterwards. "hotovo" is reported as it is handed to the voice, and the run
# ends when it has been said: a Start pressed before that only cuts it, so Start is pressed until a
# game begins.
started=0
for _ in 1 2 3 4 5; do
  since=$(said_count)
  xdotool key ctrl+s
  for _ in $(seq 1 30); do
    if grep '^speech: ' "$out/program.log" | tail -n +$((since + 1)) | grep -qF 'chceš pravidlá?'; then
      started=1
      break 2
    fi
    sleep 0.1
  done
done
[ "$started" = 1 ] || fail "Start did not begin a game after the service came back"
end_by_close_box "the speech service gone in a game and back"
kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
service=""
echo "speaker_e2e: passed"
