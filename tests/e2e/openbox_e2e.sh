#!/usr/bin/env bash
# The real program under a real window manager (openbox, with its default keys) on Xvfb, with real
# speech into a private sound sink:
# - the main window has the keys when it comes up, and each window opened from it has them while it
#   is open and gives them back when it closes;
# - the sounds, language and voice windows say their titles as they open and their next control on
#   Tab, and a menu says its title and item, as they do without a manager;
# - in the input dialog the manager takes Alt+F4 and closes the dialog as its close box does: the
#   game treats it as a dialog closed without OK (no number: "at least ten") and asks again;
# - a second start on the same settings ends at once and the running copy says it is here;
# - a whole game, the screen review, and Alt+F4 on the main window: saved and ended, status 0.
# The program reports what it says (LUNIRA_REPORT_SPEECH) so that the test can tell who spoke.
#
#   openbox_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR
set -euo pipefail

program=$1
data=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
make_work_folder "$program" "$data"
start_display

start_openbox

launch LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1


wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "no main window"
wait_for_active '^lunira - '
main_title=$(xdotool getwindowname "$wid")
wait_for_ready

# The settings windows: each has the keys while open, says its title, its next control on Tab, and
# gives the keys back on Esc.
for key in ctrl+d ctrl+e ctrl+h; do
  since=$(said_count)
  xdotool key "$key"
  for _ in $(seq 1 100); do
    [ "$(active_name)" != "$main_title" ] && [ -n "$(active_name)" ] && break
    sleep 0.1
  done
  name=$(active_name)
  [ "$name" != "$main_title" ] || fail "$key opened no window with the keys"
  # The opening (the title and the control in focus) is one text: Tab's answer comes after it.
  wait_for_said "$since" "$name"
  since=$(said_count)
  xdotool key Tab
  for _ in $(seq 1 50); do [ "$(said_count)" -gt "$since" ] && break; sleep 0.1; done
  [ "$(said_count)" -gt "$since" ] || fail "Tab in '$name' said nothing"
  xdotool key Escape
  wait_for_active '^lunira - '
done

# A second start on the same settings ends at once, and the running copy says it is here, in front.
since=$(said_count)
second_status=0
(cd "$work" && exec timeout 20 ./lunira) >"$out/second.log" 2>&1 || second_status=$?
[ "$second_status" = 0 ] || fail "a second start ended with status $second_status: $(cat "$out/second.log")"
grep -q '^lunira: Lunira už běží' "$out/second.log" || fail "a second start did not say why it ended: $(cat "$out/second.log")"
wait_for_said "$since" 'Lunira už běží'
wait_for_active '^lunira - '
kill -0 "$app" 2>/dev/null || fail "the running copy ended when a second one started"

since=$(said_count)
xdotool key alt+p
wait_for_said "$since" "Program"
xdotool key Escape
wait_for_active '^lunira - '

# A game, followed by what the program says (the screen's text is read with the mouse elsewhere;
# here the mouse stays away from the manager's frames); the first input dialog is closed by the
# manager's Alt+F4.
since=$(said_count)
xdotool key ctrl+s
wait_for_said "$since" 'chceš pravidlá?'
xdotool key space   # no rules
wait_for_said "$since" 'chceš kódy?'
xdotool key space   # no codes
wait_for_dialog
wait_for_active '^Vlož data$'
since=$(said_count)
xdotool key alt+F4
wait_for_said "$since" 'najmeňej ďesať.'
wait_for_dialog
wait_for_active '^Vlož data$'
before_shots=$(said_count)
xdotool type --delay 150 10
xdotool key Return
wait_for_active '^lunira - '
answer_shots_until_said_report 10
wait_for_said "$before_shots" 'chceš hrať ďalej?'   # after the report, the record and the beeps
since=$(said_count)
xdotool key space   # no more games
wait_for_said "$since" 'hotovo'

since=$(said_count)
xdotool key Down
wait_for_active '^Obrazovka$'
wait_for_said "$since" 'Obrazovka'
import -window root "$out/review.png"
xdotool key Escape
wait_for_active '^lunira - '
import -window root "$out/screen.png"

xdotool key alt+F4
status=0
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the program"
wait "$app" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status"
[ "$(stat -c %s "$work/ram.dat")" = 65536 ] || fail "no memory image after Alt+F4"
echo "openbox_e2e: passed; $(said_count) texts said; screenshots in $out"
