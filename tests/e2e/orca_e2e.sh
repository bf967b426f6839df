#!/usr/bin/env bash
# Beside Orca (Debian's), as nearly every blind user runs the program: on a private session bus with
# the accessibility bus, under openbox, Orca's speech going through a private speech-dispatcher whose
# log keeps every text (scripts/with-audio --speech-texts).
#
# - Orca's own speech off for this program (its per-application setting, as the hint tells): a
#   journey through the menus, every window, a game to its report and the screen review has no text
#   of Orca's, and every text of the program's is heard to its end (each key waits for the end).
# - Orca speaking: the first start says the hint once, F1 says it again, the main window says where
#   the user is when it gets the keys back from another application, and no hidden window sends a
#   focus or selection event.
# - A first start on an English desktop (LANG=en_US.UTF-8, no settings file) captions and speaks
#   English, Orca beside it.
#
#   orca_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR     (inside private_session.sh and with-audio --speech-texts)
set -euo pipefail

program=$1
data=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"
command -v orca >/dev/null || fail "no orca (scripts/install-deps installs it)"
# Orca runs once per user: it will not start beside another, and --replace would kill the user's own
# screen reader. Not for a test.
if pgrep -u "$(id -u)" -x orca >/dev/null; then
  echo "orca_e2e: skipped: an Orca of this user runs (the user's screen reader is not ended for a test)" >&2
  exit 77
fi
[ -n "${LUNIRA_SPEECH_TEXTS:-}" ] || fail "run inside scripts/with-audio --speech-texts"
make_work_folder "$program" "$data"
start_display
start_openbox

# Orca's own folders, private; its settings kept in memory, not in the developer's dconf.
orca_home=$(mktemp -d /tmp/lunira-orca.XXXXXX)
to_remove+=("$orca_home")
export GSETTINGS_BACKEND=memory HOME="$orca_home" XDG_DATA_HOME="$orca_home/data" XDG_CONFIG_HOME="$orca_home/config"
mkdir -p "$XDG_DATA_HOME/orca/app-settings" "$XDG_CONFIG_HOME"

# Lines of speech-dispatcher's log: what a client sent it to say ("Queueing message |...|").
spoken_lines() { grep -a 'Queueing message |' "$LUNIRA_SPEECH_TEXTS" 2>/dev/null || true; }
spoken_count() { spoken_lines | wc -l; }

orca_pid=""
stop_orca() {
  [ -n "$orca_pid" ] || return 0
  kill "$orca_pid" 2>/dev/null || true
  wait "$orca_pid" 2>/dev/null || true
  orca_pid=""
}
# Starts Orca and waits until it has spoken its first words (it is then listening).
start_orca() {
  local name=$1 before
  before=$(spoken_count)
  orca --debug-file="$out/orca-$name.debug" >"$out/orca-$name.log" 2>&1 &
  orca_pid=$!
  for _ in $(seq 1 200); do
    [ "$(spoken_count)" -gt "$before" ] && return 0
    kill -0 "$orca_pid" 2>/dev/null || fail "Orca ended at its start: $(tail -3 "$out/orca-$name.log")"
    sleep 0.1
  done
  fail "Orca said nothing at its start"
}
# Ends the program with Alt+F4 from the main window and checks its exit status.
end_program() {
  local what=$1
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool key alt+F4
  for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$what: Alt+F4 did not end the program"
  local ending
  ending=$(how_it_ended)
  [ "$ending" = "ended with exit status 0" ] || fail "$what: the program $ending"
}

# The program's speech report (LUNIRA_REPORT_SPEECH): its lines from the `since`-th on.
report_lines() { grep '^speech' "$out/program.log" | tail -n +$(($1 + 1)); }
report_count() { grep -c '^speech' "$out/program.log" || true; }
# Waits until a text holding `pattern` has been said after report line `since` and heard to its end:
# the report's next news after it is its end, not a cut.
wait_heard_in_full() {
  local since=$1 pattern=$2 news
  # The longest text (the opening with the hint) lasts about 20 s.
  for _ in $(seq 1 600); do
    news=$(report_lines "$since" | awk -v p="$pattern" 'found { print; exit } index($0, "speech: ") == 1 && (p == "" || index($0, p)) { found = 1 }')
    case "$news" in
      "speech ended") return 0 ;;
      "speech cut") fail "'$pattern' was cut before its end (report since: $(report_lines "$since" | tr '\n' '|'))" ;;
      "") ;;
      *) fail "'$pattern' was followed by '$news' before its end" ;;
    esac
    sleep 0.1
  done
  fail "'$pattern' was not heard to its end (report since: $(report_lines "$since" | tr '\n' '|'))"
}
# Presses `key` once what was said has ended, and waits until its answer (`pattern`) is heard in full.
press_and_hear() {
  local key=$1 pattern=$2 since
  since=$(report_count)
  xdotool key "$key"
  wait_heard_in_full "$since" "$pattern"
}
# Closes the window that has the keys with Esc, back to the main window.
escape_to_main() {
  xdotool key Escape
  wait_for_active '^lunira - '
}

# ---- Orca's speech off for this program: one voice, the program's ----
cat >"$XDG_DATA_HOME/orca/app-settings/lunira.conf" <<'EOF'
{"profiles": {"default": {"general": {"enableSpeech": false}, "pronunciations": {}, "keybindings": {}}}}
EOF
start_orca quiet
orca_before=$(spoken_count)
start_afresh "" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1 LUNIRA_SCREEN_READER=
wait_for_ready
main_window
wait_heard_in_full 0 'lunira - Překladač Lunira Basicu'
press_and_hear alt+p 'Program Spustit Ctrl+S'
escape_to_main
# Each window's last text as it opens (the voice window says its list after its title).
for window in 'ctrl+d:Nastavení zvuků' 'ctrl+e:Nastavení prostředí' 'ctrl+h:Hlasy'; do
  press_and_hear "${window%%:*}" "${window#*:}"
  escape_to_main
done
press_and_hear ctrl+s 'chceš pravidlá?'
press_and_hear space 'chceš kódy?'
press_and_hear space 'kolko chceš striel?'
wait_for_dialog_keys
press_and_hear 1 '1'
press_and_hear 0 '0'
before_shots=$(report_count)
xdotool key Return
# The shots are answered at the game's pace, not after each text: their cuts are the game's own.
answer_shots_until_said_report 10
wait_heard_in_full "$before_shots" 'chceš hrať ďalej?'
after_game=$(report_count)
main_window
press_and_hear Down 'Obrazovka'
press_and_hear Down ''
escape_to_main
cuts=$( (report_lines 0 | head -n "$before_shots"; report_lines "$after_game") | grep -c '^speech cut' || true)
[ "$cuts" = 0 ] || fail "Orca's speech off: the program's speech was cut $cuts times outside the shots"
grep -q 'activating script for \[application | lunira\]' "$out/orca-quiet.debug" ||
  fail "Orca never attended to the program: nothing was proved"
kill -0 "$orca_pid" 2>/dev/null || fail "Orca ended during the journey"
orca_said=$(spoken_lines | tail -n +$((orca_before + 1)))
[ -z "$orca_said" ] || fail "Orca's speech off for the program, yet it said: $(printf '%s' "$orca_said" | head -3 | sed 's/.*Queueing message //' | tr '\n' ' ')"
end_program "Orca's speech off"
stop_orca
echo "orca_e2e: Orca's speech off: no text of Orca's, every text of the program's heard to its end: passed"

# ---- Orca speaking: the hint, F1, the keys coming back, no stray focus ----
rm -f "$XDG_DATA_HOME/orca/app-settings/lunira.conf"
hint='Běží čtečka obrazovky'
start_orca speaking
orca_before=$(spoken_count)
/usr/bin/python3 "$(dirname "$0")/accessible_events.py" lunira "$out/events.txt" 2>"$out/events.log" &
watch=$!
for _ in $(seq 1 100); do grep -q '^listening' "$out/events.txt" 2>/dev/null && break; sleep 0.05; done
grep -q '^listening' "$out/events.txt" 2>/dev/null || fail "the event recorder did not start: $(cat "$out/events.log")"
start_afresh "" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1 LUNIRA_SCREEN_READER=
wait_for_ready
main_window
wait_heard_in_full 0 "$hint"
kill "$watch" 2>/dev/null || true
wait "$watch" 2>/dev/null || true
watch=""
if grep -v '^listening' "$out/events.txt" | grep -v '|lunira - ' >"$out/stray-events.txt"; then
  fail "beside Orca, events from windows that are not open: $(head -3 "$out/stray-events.txt" | tr '\n' ';')"
fi
[ "$(grep -c "^speech: .*$hint" "$out/program.log")" = 1 ] || fail "the hint was not said once at the first start"
grep -q '^screenreaderhint=1' "$work/lunira.ini" || fail "the hint was not noted as said"
since=$(said_count)
xdotool key F1
wait_for_said "$since" 'Klávesy hlavního okna'
grep "^speech: Klávesy hlavního okna" "$out/program.log" | grep -q "$hint" || fail "F1 did not say the hint again"
# Another application takes the keys, and gives them back.
xmessage -name lunira-e2e-other -geometry +600+400 "another application" 2>"$out/xmessage.log" &
other=$!
other_window=$(find_window '^lunira-e2e-other$' 100)
[ -n "$other_window" ] || fail "the other application's window did not open"
xdotool windowactivate --sync "$other_window" 2>/dev/null || true
wait_for_active '^lunira-e2e-other$'
since=$(report_count)
xdotool windowactivate --sync "$wid" 2>/dev/null || true
wait_for_active '^lunira - '
wait_heard_in_full "$since" 'lunira - Překladač Lunira Basicu'
[ "$(report_lines "$since" | grep -c '^speech: lunira - ')" = 1 ] || fail "the main window did not say itself once as it got the keys back"
kill "$other" 2>/dev/null || true
wait "$other" 2>/dev/null || true
[ "$(spoken_count)" -gt "$orca_before" ] || fail "Orca speaking said nothing of the program: the speech log proves nothing"
end_program "Orca speaking"
echo "orca_e2e: Orca speaking: the hint once, F1 again, the keys back said once, no stray focus: passed"

# ---- an English desktop's first start, Orca beside it ----
start_afresh "" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1 LUNIRA_SCREEN_READER= \
  LANGUAGE= LANG=en_US.UTF-8
wait_for_ready
wid=$(find_window '^lunira - Lunira Basic Interpreter$' 100)
[ -n "$wid" ] || fail "an English desktop: the window is not captioned in English"
main_window
wait_heard_in_full 0 'lunira - Lunira Basic Interpreter'
grep -q '^speech: .*A screen reader is running' "$out/program.log" || fail "an English desktop: the hint was not said in English"
press_and_hear alt+p 'Program'
escape_to_main
end_program "an English desktop"
stop_orca
echo "orca_e2e: an English desktop's first start: passed"
