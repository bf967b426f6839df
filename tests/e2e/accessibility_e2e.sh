#!/usr/bin/env bash
# The program beside a screen reader: on a private session bus with the accessibility bus, every
# window a user reaches (the main window with its menus, the sounds, language and voice windows, the
# input dialog) is listed over AT-SPI as Orca reads it, and every control in it has a name without
# an access-key mark and a role. Run on a private session bus (private_session.sh).
#
#   accessibility_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR
set -euo pipefail

program=$1
data=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
tree="$(dirname "$0")/accessible_tree.py"
make_work_folder "$program" "$data"
start_display

# The accessibility bus comes up before the program, which registers on it at start.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus on the session bus"
# What a screen reader hears of focus and selection, from the start on: no hidden window may send any.
/usr/bin/python3 "$(dirname "$0")/accessible_events.py" lunira "$out/events.txt" 2>"$out/events.log" &
watch=$!
for _ in $(seq 1 100); do grep -q '^listening' "$out/events.txt" 2>/dev/null && break; sleep 0.05; done
grep -q '^listening' "$out/events.txt" 2>/dev/null || fail "the event recorder did not start: $(cat "$out/events.log")"
launch QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 SDL_AUDIODRIVER=dummy LUNIRA_REPORT_READY=1

wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "no main window"
xdotool windowfocus --sync "$wid"
wait_for_ready

# Checks the window named like `pattern` (it may take a moment to appear on the bus).
check_window() {
  local pattern=$1 file=$2
  for _ in 1 2 3 4 5; do
    /usr/bin/python3 "$tree" lunira "$pattern" "$out/$file" 2>"$out/$file.faults" && return 0
    grep -q 'no window' "$out/$file.faults" || break
    sleep 1
  done
  fail "the window '$pattern' over AT-SPI: $(cat "$out/$file.faults")"
}

check_window '^lunira - ' main.txt
# The start-up is over and the main window has been read: by now every window but the main one is hidden.
kill "$watch" 2>/dev/null || true
wait "$watch" 2>/dev/null || true
watch=""
if grep -v '^listening' "$out/events.txt" | grep -v '|lunira - ' >"$out/stray-events.txt"; then
  fail "events from windows that are not open: $(head -3 "$out/stray-events.txt" | tr '\n' ';')"
fi
grep -q '^ *menu item|' "$out/main.txt" || fail "no menu items in the main window's tree"
for window in 'ctrl+d:Nastavení zvuků' 'ctrl+e:Nastavení prostředí' 'ctrl+h:Nastavení hlasu'; do
  key=${window%%:*}
  name=${window#*:}
  xdotool key "$key"
  [ -n "$(find_window "^$name\$" 100)" ] || fail "$key did not open '$name'"
  check_window "^$name\$" "$key.txt"
  xdotool key Escape
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null)" ] && break
    sleep 0.1
  done
  [ -z "$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null)" ] || fail "Esc did not close '$name'"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
done

start_game_to_shot_count
check_window '^Vlož data$' input.txt
grep -q '^ *text|' "$out/input.txt" || fail "the input dialog's edit box is not in its tree"

xdotool key alt+F4   # without a manager the dialog's own keys end the program
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the program"
echo "accessibility_e2e: passed; trees in $out"
